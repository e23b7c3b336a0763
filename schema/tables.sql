-- Tables and indexes of the ticket office database, in portable SQL.
-- Yes/no columns are integers: 0 false, any other value true; the program writes -1 for true.
-- Dates are ISO text yyyy-MM-dd, moments yyyy-MM-dd HH:mm:ss, so that they sort and compare as text.
-- Their columns are declared DATE_TEXT and TIMESTAMP_TEXT: text to the engine, which keeps the text as
-- it is, and a day or a moment to the program, which hands them out as dates.

CREATE TABLE "B_車站代碼表" (
    "車站代碼"     TEXT NOT NULL PRIMARY KEY,
    "車站名稱"     TEXT,
    "車站英文名稱" TEXT,
    "車票編碼"     TEXT,
    "主線"         INTEGER NOT NULL DEFAULT 0,
    "雲峰線"       INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE "B_車次表" (
    "車次"     INTEGER NOT NULL PRIMARY KEY,
    "車行方向" INTEGER
);

CREATE TABLE "B_車票售價表" (
    "起站代碼"   TEXT NOT NULL,
    "迄站代碼"   TEXT NOT NULL,
    "線別代碼"   INTEGER NOT NULL,
    "翠嶺號票價" INTEGER,
    "青溪號票價" INTEGER,
    PRIMARY KEY ("起站代碼", "迄站代碼", "線別代碼")
);

CREATE TABLE "B_列車座位表" (
    "車廂編號" INTEGER NOT NULL,
    "座位編號" INTEGER NOT NULL,
    "車站代碼" TEXT,
    "欄"       INTEGER,
    "列"       INTEGER,
    "可劃位"   INTEGER NOT NULL DEFAULT -1
);
CREATE INDEX "ix_列車座位_車廂座位" ON "B_列車座位表" ("車廂編號", "座位編號");

-- The timetable: one row per train and station with the train's time there.
CREATE TABLE "B_列車時刻表" (
    "車次"     INTEGER NOT NULL,
    "車站代碼" TEXT NOT NULL,
    "時刻"     TEXT,
    PRIMARY KEY ("車次", "車站代碼")
);

CREATE TABLE "B_車種代碼表" (
    "車種代碼" INTEGER NOT NULL PRIMARY KEY,
    "車種名稱" TEXT
);

CREATE TABLE "B_票別代碼表" (
    "票別代碼" INTEGER NOT NULL PRIMARY KEY,
    "票別名稱" TEXT
);

CREATE TABLE "B_車程代碼表" (
    "車程別"   INTEGER NOT NULL PRIMARY KEY,
    "車程名稱" TEXT
);

-- Stored by its ticket number: a look-up walks one tree, not the key's and then the rows'. Ticket
-- numbers are handed out increasing, so the key's order is the order the sales were stored in. The
-- travel date comes next: the engine takes a walk along the key as ordered by ticket and travel date
-- (the ticket pickers' order) only when the column after the key is the next one ordered by.
CREATE TABLE "O_售票紀錄" (
    "車票編號" TEXT NOT NULL PRIMARY KEY,
    "乘車日期" DATE_TEXT,
    "購票日期" TIMESTAMP_TEXT,
    "車線"     INTEGER,
    "車次"     INTEGER NOT NULL DEFAULT 0,
    "起站代碼" TEXT,
    "迄站代碼" TEXT,
    "車種"     INTEGER,
    "車廂編號" INTEGER NOT NULL DEFAULT 0,
    "座位編號" INTEGER NOT NULL DEFAULT 0,
    "票別"     INTEGER,
    "車程別"   INTEGER,
    "票價"     INTEGER,
    "交易編號" TEXT,
    "退票"     INTEGER NOT NULL DEFAULT 0,
    "退票日期" TIMESTAMP_TEXT,
    "退票金額" INTEGER
) WITHOUT ROWID;
-- The database itself refuses a second live sale of a reserved seat.
CREATE UNIQUE INDEX "ux_售票_對號座位" ON "O_售票紀錄" ("乘車日期", "車次", "車廂編號", "座位編號")
    WHERE "車線" = 1 AND "車種" = 1 AND "退票" = 0;
-- The indexes the lists over a long history need are in sales-indexes.sql.
CREATE INDEX "ix_售票_交易編號" ON "O_售票紀錄" ("交易編號");

CREATE TABLE "M_系統版本" (
    "系統版本"   TEXT,
    "資料庫版本" TEXT
);

CREATE TABLE "HeadLabelFormat" (
    "LabelID"     TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    "LabelName"   TEXT,
    "DataTable"   TEXT,
    "PrinterName" TEXT,
    "PaperWidth"  REAL,
    "PaperHeight" REAL,
    "MarginTop"   REAL,
    "MarginLeft"  REAL,
    "LabelWidth"  REAL,
    "LabelHeight" REAL,
    "LabelCols"   INTEGER,
    "LabelRows"   INTEGER,
    "LabelHD"     REAL,
    "LabelVD"     REAL
);

CREATE TABLE "DetailLabelFormat" (
    "LabelID"       TEXT NOT NULL COLLATE NOCASE,
    "ItemNo"        INTEGER NOT NULL,
    "ColumnName"    TEXT,
    "FormatText"    TEXT,
    "SetX"          REAL,
    "SetY"          REAL,
    "Alignment"     INTEGER,
    "FontName"      TEXT,
    "FontSize"      INTEGER,
    "FontBold"      INTEGER NOT NULL DEFAULT 0,
    "FontUnderline" INTEGER NOT NULL DEFAULT 0,
    "FontItalic"    INTEGER NOT NULL DEFAULT 0,
    "FontStrikeOut" INTEGER NOT NULL DEFAULT 0,
    -- The side in millimetres of the item's QR code; 0 for an item that prints text.
    "QRSize"        REAL NOT NULL DEFAULT 0,
    PRIMARY KEY ("LabelID", "ItemNo")
);
