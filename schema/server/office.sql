-- The office's own records beside the sales, on a PostgreSQL server: the same names and columns as the
-- file's (schema/office.sql). Running it again on a database that holds them changes nothing.

-- One row per reprint of a ticket: when, on which workstation and why.
CREATE TABLE IF NOT EXISTS "O_補印紀錄" (
    "車票編號" text COLLATE "C" NOT NULL,
    "補印時間" timestamp(0) NOT NULL,
    "工作站"   text COLLATE "C",
    "補印原因" text COLLATE "C" NOT NULL
);
-- The ticket view counts a ticket's reprints; the day's list takes them by moment.
CREATE INDEX IF NOT EXISTS "ix_補印_車票編號" ON "O_補印紀錄" ("車票編號");
CREATE INDEX IF NOT EXISTS "ix_補印_補印時間" ON "O_補印紀錄" ("補印時間");

-- One row per closed day. A close counts the sales and refunds made after 起算時間 up to 截止時間:
-- the day's end, or the moment of the close when the day is closed before it ends (what is sold later
-- belongs to the next day's close).
CREATE TABLE IF NOT EXISTS "O_日結紀錄" (
    "日結日期"   date NOT NULL PRIMARY KEY,
    "日結時間"   timestamp(0) NOT NULL,
    "工作站"     text COLLATE "C",
    "起算時間"   timestamp(0) NOT NULL,
    "截止時間"   timestamp(0) NOT NULL,
    "發售張數"   integer NOT NULL,
    "發售金額"   integer NOT NULL,
    "退票張數"   integer NOT NULL,
    "退還金額"   integer NOT NULL,
    "退票手續費" integer NOT NULL,
    "應有現金"   integer NOT NULL,
    "實點現金"   integer NOT NULL,
    "差額"       integer NOT NULL
);
-- Refunds are taken by their moment for the close.
CREATE INDEX IF NOT EXISTS "ix_售票_退票日期" ON "O_售票紀錄" ("退票日期");
