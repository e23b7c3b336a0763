-- The indexes that keep the windows over ten years of sales as fast as over one day. Written so that
-- running it again changes nothing; qrl-admin upgrade runs it on older files.

-- A day's report takes the sales of one day by the moment of sale, listed in the order of this index,
-- and the list of every sale is read a page at a time along it. It replaces an index of the moment alone.
DROP INDEX IF EXISTS "ix_售票_購票日期";
CREATE INDEX IF NOT EXISTS "ix_售票_發售順序" ON "O_售票紀錄" ("購票日期", "交易編號", "車票編號");
-- A ticket search by train alone walks that train's sales in ticket order; with a travel date too,
-- the day's sales of the train, in ticket order.
CREATE INDEX IF NOT EXISTS "ix_售票_車次" ON "O_售票紀錄" ("車次", "車票編號");
CREATE INDEX IF NOT EXISTS "ix_售票_乘車日期_車次" ON "O_售票紀錄" ("乘車日期", "車次", "車票編號");
-- The ticket pickers sorted by their travel date column. It replaces an index of the date's text as
-- the pickers once showed it.
DROP INDEX IF EXISTS "ix_售票_乘車日期文字";
CREATE INDEX IF NOT EXISTS "ix_售票_乘車日期" ON "O_售票紀錄" ("乘車日期", "車票編號");
-- The report's totals over every sale read the kept totals of each day (sales-days.sql), no longer an
-- index of every sale's amounts, which only cost every sale a write.
DROP INDEX IF EXISTS "ix_售票_金額";
-- The seat-sold check and the free-seat view find a train's day by the index of travel date and train;
-- an index of every seat only repeated the unique seat index's columns and cost every sale a write.
DROP INDEX IF EXISTS "ix_售票_座位";
