-- The office's own records beside the sales: reprints and the day's closes. Written so that running it
-- again on a database that already holds them changes nothing (qrl-admin upgrade runs it on older files).

-- One row per reprint of a ticket: when, on which workstation and why.
CREATE TABLE IF NOT EXISTS "O_補印紀錄" (
    "車票編號" TEXT NOT NULL,
    "補印時間" TIMESTAMP_TEXT NOT NULL,
    "工作站"   TEXT,
    "補印原因" TEXT NOT NULL
);
-- The ticket view counts a ticket's reprints; the day's list takes them by moment.
CREATE INDEX IF NOT EXISTS "ix_補印_車票編號" ON "O_補印紀錄" ("車票編號");
CREATE INDEX IF NOT EXISTS "ix_補印_補印時間" ON "O_補印紀錄" ("補印時間");

-- One row per closed day. A close counts the sales and refunds made after 起算時間 up to 截止時間:
-- the day's end, or the moment of the close when the day is closed before it ends (what is sold later
-- belongs to the next day's close).
CREATE TABLE IF NOT EXISTS "O_日結紀錄" (
    "日結日期"   DATE_TEXT NOT NULL PRIMARY KEY,
    "日結時間"   TIMESTAMP_TEXT NOT NULL,
    "工作站"     TEXT,
    "起算時間"   TIMESTAMP_TEXT NOT NULL,
    "截止時間"   TIMESTAMP_TEXT NOT NULL,
    "發售張數"   INTEGER NOT NULL,
    "發售金額"   INTEGER NOT NULL,
    "退票張數"   INTEGER NOT NULL,
    "退還金額"   INTEGER NOT NULL,
    "退票手續費" INTEGER NOT NULL,
    "應有現金"   INTEGER NOT NULL,
    "實點現金"   INTEGER NOT NULL,
    "差額"       INTEGER NOT NULL
);
-- Refunds are taken by their moment for the close.
CREATE INDEX IF NOT EXISTS "ix_售票_退票日期" ON "O_售票紀錄" ("退票日期");
