-- Each sale day's counts and amounts, as the daily report totals them, kept by the server itself in
-- the same transaction as every change of a sale (the file's form is schema/sales-days.sql). A sale
-- counts on the day of its moment of sale, refunded or not; a refund moves it from the sold figures to
-- the refunded ones of that same day. A sale without a moment has no day: the report counts those few
-- from the sales themselves. Running it again changes nothing; qrl-admin upgrade runs it on older
-- databases and then fills the table from the stored sales.
CREATE TABLE IF NOT EXISTS "O_每日售票統計" (
    "發售日期"   date NOT NULL PRIMARY KEY,
    "已發售張數" bigint NOT NULL DEFAULT 0,
    "發售金額"   bigint NOT NULL DEFAULT 0,
    "已退票張數" bigint NOT NULL DEFAULT 0,
    "退票手續費" bigint NOT NULL DEFAULT 0
);

-- The day of a moment of sale, whichever type the moment is stored in (a server made before moments
-- were timestamps keeps them as text until it is upgraded).
CREATE OR REPLACE FUNCTION "f_售票_發售日期"(moment timestamp) RETURNS date
LANGUAGE sql IMMUTABLE AS $$ SELECT moment::date $$;
CREATE OR REPLACE FUNCTION "f_售票_發售日期"(moment text) RETURNS date
LANGUAGE sql STABLE AS $$ SELECT left(moment, 10)::date $$;

CREATE OR REPLACE FUNCTION "f_售票_每日統計"() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE "O_每日售票統計" SET
            "已發售張數" = "已發售張數" - CASE WHEN OLD."退票" = 0 THEN 1 ELSE 0 END,
            "發售金額"   = "發售金額" - CASE WHEN OLD."退票" = 0 THEN COALESCE(OLD."票價", 0) ELSE 0 END,
            "已退票張數" = "已退票張數" - CASE WHEN OLD."退票" <> 0 THEN 1 ELSE 0 END,
            "退票手續費" = "退票手續費" - CASE WHEN OLD."退票" <> 0 THEN COALESCE(OLD."退票金額", 0) ELSE 0 END
        WHERE "發售日期" = "f_售票_發售日期"(OLD."購票日期");
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
      IF NEW."購票日期" IS NOT NULL THEN
        -- Two windows selling the first tickets of a day meet here: the second adds to the first's row.
        INSERT INTO "O_每日售票統計" AS d ("發售日期", "已發售張數", "發售金額", "已退票張數", "退票手續費")
        VALUES ("f_售票_發售日期"(NEW."購票日期"),
                CASE WHEN NEW."退票" = 0 THEN 1 ELSE 0 END,
                CASE WHEN NEW."退票" = 0 THEN COALESCE(NEW."票價", 0) ELSE 0 END,
                CASE WHEN NEW."退票" <> 0 THEN 1 ELSE 0 END,
                CASE WHEN NEW."退票" <> 0 THEN COALESCE(NEW."退票金額", 0) ELSE 0 END)
        ON CONFLICT ("發售日期") DO UPDATE SET
            "已發售張數" = d."已發售張數" + EXCLUDED."已發售張數",
            "發售金額"   = d."發售金額" + EXCLUDED."發售金額",
            "已退票張數" = d."已退票張數" + EXCLUDED."已退票張數",
            "退票手續費" = d."退票手續費" + EXCLUDED."退票手續費";
      END IF;
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER "tr_售票_每日統計"
AFTER INSERT OR DELETE OR UPDATE OF "購票日期", "票價", "退票", "退票金額" ON "O_售票紀錄"
FOR EACH ROW EXECUTE FUNCTION "f_售票_每日統計"();
