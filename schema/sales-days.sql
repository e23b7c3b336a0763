-- Each sale day's counts and amounts, as the daily report totals them, kept in the same transaction as
-- every change of a sale by the statement that saves it: the checkout adds its tickets to the day in one
-- statement, a refund moves its ticket in one. The totals over ten years read a few rows per day instead
-- of every sale. A sale counts on the day of its moment of sale, refunded or not; a refund moves it from
-- the sold figures to the refunded ones of that same day. A sale without a moment has no day: the report
-- counts those few from the sales themselves.
-- Each station's windows add to a row of their own ("車站代碼", empty for totals counted from the
-- stored sales), so windows of different stations never wait on one row; a day's figures are the sum
-- of its rows.
-- Written so that running it again changes nothing; qrl-admin upgrade makes it anew on older files and
-- then fills it from the sales already stored.
CREATE TABLE IF NOT EXISTS "O_每日售票統計" (
    "發售日期"   DATE_TEXT NOT NULL,
    "車站代碼"   TEXT NOT NULL DEFAULT '',
    "已發售張數" INTEGER NOT NULL DEFAULT 0,
    "發售金額"   INTEGER NOT NULL DEFAULT 0,
    "已退票張數" INTEGER NOT NULL DEFAULT 0,
    "退票手續費" INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY ("發售日期", "車站代碼")
);

-- The per-row triggers that once kept the totals: each made every insert of a sale open a statement
-- journal of its own, which the cipher encrypts page by page.
DROP TRIGGER IF EXISTS "tr_售票_每日統計_新增";
DROP TRIGGER IF EXISTS "tr_售票_每日統計_刪除";
DROP TRIGGER IF EXISTS "tr_售票_每日統計_修改";
