-- Tables and indexes of the ticket office database on a PostgreSQL server: the same names, columns and
-- keys as the encrypted file's (schema/tables.sql), so that every query the windows run reads the same on both.
-- Yes/no columns are integers: 0 false, any other value true; the program writes -1 for true.
-- Days are dates and moments time stamps to the second (the file keeps both as ISO text); the program
-- reads them as the same values from either.
-- Text compares byte by byte (collation "C"), as in the file, whatever the server's own locale.

-- Format codes are told apart without regard to case, as in the file.
CREATE COLLATION "nocase" (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

CREATE TABLE "B_車站代碼表" (
    "車站代碼"     text COLLATE "C" NOT NULL PRIMARY KEY,
    "車站名稱"     text COLLATE "C",
    "車站英文名稱" text COLLATE "C",
    "車票編碼"     text COLLATE "C",
    "主線"         integer NOT NULL DEFAULT 0,
    "雲峰線"       integer NOT NULL DEFAULT 0
);

CREATE TABLE "B_車次表" (
    "車次"     integer NOT NULL PRIMARY KEY,
    "車行方向" integer
);

CREATE TABLE "B_車票售價表" (
    "起站代碼"   text COLLATE "C" NOT NULL,
    "迄站代碼"   text COLLATE "C" NOT NULL,
    "線別代碼"   integer NOT NULL,
    "翠嶺號票價" integer,
    "青溪號票價" integer,
    PRIMARY KEY ("起站代碼", "迄站代碼", "線別代碼")
);

CREATE TABLE "B_列車座位表" (
    "車廂編號" integer NOT NULL,
    "座位編號" integer NOT NULL,
    "車站代碼" text COLLATE "C",
    "欄"       integer,
    "列"       integer,
    "可劃位"   integer NOT NULL DEFAULT -1
);
CREATE INDEX "ix_列車座位_車廂座位" ON "B_列車座位表" ("車廂編號", "座位編號");

-- The timetable: one row per train and station with the train's time there.
CREATE TABLE "B_列車時刻表" (
    "車次"     integer NOT NULL,
    "車站代碼" text COLLATE "C" NOT NULL,
    "時刻"     text COLLATE "C",
    PRIMARY KEY ("車次", "車站代碼")
);

CREATE TABLE "B_車種代碼表" (
    "車種代碼" integer NOT NULL PRIMARY KEY,
    "車種名稱" text COLLATE "C"
);

CREATE TABLE "B_票別代碼表" (
    "票別代碼" integer NOT NULL PRIMARY KEY,
    "票別名稱" text COLLATE "C"
);

CREATE TABLE "B_車程代碼表" (
    "車程別"   integer NOT NULL PRIMARY KEY,
    "車程名稱" text COLLATE "C"
);

CREATE TABLE "O_售票紀錄" (
    "車票編號" text COLLATE "C" NOT NULL PRIMARY KEY,
    "購票日期" timestamp(0),
    "乘車日期" date,
    "車線"     integer,
    "車次"     integer NOT NULL DEFAULT 0,
    "起站代碼" text COLLATE "C",
    "迄站代碼" text COLLATE "C",
    "車種"     integer,
    "車廂編號" integer NOT NULL DEFAULT 0,
    "座位編號" integer NOT NULL DEFAULT 0,
    "票別"     integer,
    "車程別"   integer,
    "票價"     integer,
    "交易編號" text COLLATE "C",
    "退票"     integer NOT NULL DEFAULT 0,
    "退票日期" timestamp(0),
    "退票金額" integer
);
-- The database itself refuses a second live sale of a reserved seat.
CREATE UNIQUE INDEX "ux_售票_對號座位" ON "O_售票紀錄" ("乘車日期", "車次", "車廂編號", "座位編號")
    WHERE "車線" = 1 AND "車種" = 1 AND "退票" = 0;
-- The indexes the lists over a long history need are in sales-indexes.sql.
CREATE INDEX "ix_售票_交易編號" ON "O_售票紀錄" ("交易編號");

CREATE TABLE "M_系統版本" (
    "系統版本"   text COLLATE "C",
    "資料庫版本" text COLLATE "C"
);

CREATE TABLE "HeadLabelFormat" (
    "LabelID"     text COLLATE "nocase" NOT NULL PRIMARY KEY,
    "LabelName"   text COLLATE "C",
    "DataTable"   text COLLATE "C",
    "PrinterName" text COLLATE "C",
    "PaperWidth"  double precision,
    "PaperHeight" double precision,
    "MarginTop"   double precision,
    "MarginLeft"  double precision,
    "LabelWidth"  double precision,
    "LabelHeight" double precision,
    "LabelCols"   integer,
    "LabelRows"   integer,
    "LabelHD"     double precision,
    "LabelVD"     double precision
);

CREATE TABLE "DetailLabelFormat" (
    "LabelID"       text COLLATE "nocase" NOT NULL,
    "ItemNo"        integer NOT NULL,
    "ColumnName"    text COLLATE "C",
    "FormatText"    text COLLATE "C",
    "SetX"          double precision,
    "SetY"          double precision,
    "Alignment"     integer,
    "FontName"      text COLLATE "C",
    "FontSize"      integer,
    "FontBold"      integer NOT NULL DEFAULT 0,
    "FontUnderline" integer NOT NULL DEFAULT 0,
    "FontItalic"    integer NOT NULL DEFAULT 0,
    "FontStrikeOut" integer NOT NULL DEFAULT 0,
    -- The side in millimetres of the item's QR code; 0 for an item that prints text.
    "QRSize"        double precision NOT NULL DEFAULT 0,
    PRIMARY KEY ("LabelID", "ItemNo")
);
