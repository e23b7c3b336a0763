-- Each sale day's counts and amounts, as the daily report totals them, kept by the database itself in
-- the same transaction as every change of a sale: the totals over ten years read one row per day
-- instead of every sale. A sale counts on the day of its moment of sale, refunded or not; a refund moves
-- it from the sold figures to the refunded ones of that same day. A sale without a moment has no day:
-- the report counts those few from the sales themselves.
-- Written so that running it again changes nothing; qrl-admin upgrade runs it on older files and then
-- fills the table from the sales already stored.
CREATE TABLE IF NOT EXISTS "O_每日售票統計" (
    "發售日期"   DATE_TEXT NOT NULL PRIMARY KEY,
    "已發售張數" INTEGER NOT NULL DEFAULT 0,
    "發售金額"   INTEGER NOT NULL DEFAULT 0,
    "已退票張數" INTEGER NOT NULL DEFAULT 0,
    "退票手續費" INTEGER NOT NULL DEFAULT 0
);

-- A day's row is made by a plain insert when it is missing, not by INSERT OR IGNORE: a statement's own
-- conflict clause would stand in for that of a statement inside a trigger.
CREATE TRIGGER IF NOT EXISTS "tr_售票_每日統計_新增" AFTER INSERT ON "O_售票紀錄"
BEGIN
    INSERT INTO "O_每日售票統計" ("發售日期") SELECT substr(NEW."購票日期", 1, 10)
    WHERE NEW."購票日期" IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM "O_每日售票統計" WHERE "發售日期" = substr(NEW."購票日期", 1, 10));
    UPDATE "O_每日售票統計" SET
        "已發售張數" = "已發售張數" + CASE WHEN NEW."退票" = 0 THEN 1 ELSE 0 END,
        "發售金額"   = "發售金額" + CASE WHEN NEW."退票" = 0 THEN COALESCE(NEW."票價", 0) ELSE 0 END,
        "已退票張數" = "已退票張數" + CASE WHEN NEW."退票" <> 0 THEN 1 ELSE 0 END,
        "退票手續費" = "退票手續費" + CASE WHEN NEW."退票" <> 0 THEN COALESCE(NEW."退票金額", 0) ELSE 0 END
    WHERE "發售日期" = substr(NEW."購票日期", 1, 10);
END;

CREATE TRIGGER IF NOT EXISTS "tr_售票_每日統計_刪除" AFTER DELETE ON "O_售票紀錄"
BEGIN
    UPDATE "O_每日售票統計" SET
        "已發售張數" = "已發售張數" - CASE WHEN OLD."退票" = 0 THEN 1 ELSE 0 END,
        "發售金額"   = "發售金額" - CASE WHEN OLD."退票" = 0 THEN COALESCE(OLD."票價", 0) ELSE 0 END,
        "已退票張數" = "已退票張數" - CASE WHEN OLD."退票" <> 0 THEN 1 ELSE 0 END,
        "退票手續費" = "退票手續費" - CASE WHEN OLD."退票" <> 0 THEN COALESCE(OLD."退票金額", 0) ELSE 0 END
    WHERE "發售日期" = substr(OLD."購票日期", 1, 10);
END;

-- A refund, or any other change of what the totals count: the row's old figures leave its old day and
-- its new figures join its new day.
CREATE TRIGGER IF NOT EXISTS "tr_售票_每日統計_修改"
AFTER UPDATE OF "購票日期", "票價", "退票", "退票金額" ON "O_售票紀錄"
BEGIN
    UPDATE "O_每日售票統計" SET
        "已發售張數" = "已發售張數" - CASE WHEN OLD."退票" = 0 THEN 1 ELSE 0 END,
        "發售金額"   = "發售金額" - CASE WHEN OLD."退票" = 0 THEN COALESCE(OLD."票價", 0) ELSE 0 END,
        "已退票張數" = "已退票張數" - CASE WHEN OLD."退票" <> 0 THEN 1 ELSE 0 END,
        "退票手續費" = "退票手續費" - CASE WHEN OLD."退票" <> 0 THEN COALESCE(OLD."退票金額", 0) ELSE 0 END
    WHERE "發售日期" = substr(OLD."購票日期", 1, 10);
    INSERT INTO "O_每日售票統計" ("發售日期") SELECT substr(NEW."購票日期", 1, 10)
    WHERE NEW."購票日期" IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM "O_每日售票統計" WHERE "發售日期" = substr(NEW."購票日期", 1, 10));
    UPDATE "O_每日售票統計" SET
        "已發售張數" = "已發售張數" + CASE WHEN NEW."退票" = 0 THEN 1 ELSE 0 END,
        "發售金額"   = "發售金額" + CASE WHEN NEW."退票" = 0 THEN COALESCE(NEW."票價", 0) ELSE 0 END,
        "已退票張數" = "已退票張數" + CASE WHEN NEW."退票" <> 0 THEN 1 ELSE 0 END,
        "退票手續費" = "退票手續費" + CASE WHEN NEW."退票" <> 0 THEN COALESCE(NEW."退票金額", 0) ELSE 0 END
    WHERE "發售日期" = substr(NEW."購票日期", 1, 10);
END;
