-- Each sale day's counts and amounts, as the daily report totals them, kept in the same transaction as
-- every change of a sale by the statement that saves it (the file's form is schema/sales-days.sql): the
-- checkout adds its tickets to the day in one statement, a refund moves its ticket in one. A sale counts
-- on the day of its moment of sale, refunded or not; a refund moves it from the sold figures to the
-- refunded ones of that same day. A sale without a moment has no day: the report counts those few from
-- the sales themselves.
-- Each station's windows add to a row of their own ("車站代碼", empty for totals counted from the
-- stored sales): a save holds its day's row until it commits, and windows of different stations must
-- not wait on one another for it. A day's figures are the sum of its rows.
-- Running it again changes nothing; qrl-admin upgrade makes it anew on older databases and then fills
-- it from the stored sales.
CREATE TABLE IF NOT EXISTS "O_每日售票統計" (
    "發售日期"   date NOT NULL,
    "車站代碼"   text COLLATE "C" NOT NULL DEFAULT '',
    "已發售張數" bigint NOT NULL DEFAULT 0,
    "發售金額"   bigint NOT NULL DEFAULT 0,
    "已退票張數" bigint NOT NULL DEFAULT 0,
    "退票手續費" bigint NOT NULL DEFAULT 0,
    PRIMARY KEY ("發售日期", "車站代碼")
);

-- The day of a moment of sale, whichever type the moment is stored in (a server made before moments
-- were timestamps keeps them as text until it is upgraded).
CREATE OR REPLACE FUNCTION "f_售票_發售日期"(moment timestamp) RETURNS date
LANGUAGE sql IMMUTABLE AS $$ SELECT moment::date $$;
CREATE OR REPLACE FUNCTION "f_售票_發售日期"(moment text) RETURNS date
LANGUAGE sql STABLE AS $$ SELECT left(moment, 10)::date $$;

-- The per-row trigger that once kept the totals: it cost every inserted sale a function call and an
-- update while the station's numbering lock was held.
DROP TRIGGER IF EXISTS "tr_售票_每日統計" ON "O_售票紀錄";
DROP FUNCTION IF EXISTS "f_售票_每日統計"();
