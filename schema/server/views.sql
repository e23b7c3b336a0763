-- Views with a fixed column list, on the server. The fare and timetable cross views have one column per
-- station and are generated from the station list when the database is created.

-- Every reserved seat of every main-line train for each travel date of the sale horizon (a month back
-- to more than a year ahead, from the server's own today): whether it can still be sold.
CREATE VIEW "V_日期車次餘位表" AS
WITH "日曆"("日期") AS (
    SELECT current_date + n FROM generate_series(-31, 400) AS g(n)
)
SELECT d."日期" AS "日期",
       t."車次" AS "車次",
       p."車廂編號" AS "車廂編號",
       p."座位編號" AS "座位編號",
       CASE WHEN p."可劃位" <> 0 AND NOT EXISTS (
                SELECT 1 FROM "O_售票紀錄" s
                WHERE s."乘車日期" = d."日期" AND s."車次" = t."車次"
                  AND s."車廂編號" = p."車廂編號" AND s."座位編號" = p."座位編號"
                  AND s."退票" = 0)
            THEN -1 ELSE 0 END AS "可劃位"
FROM "日曆" d
CROSS JOIN "B_車次表" t
CROSS JOIN "B_列車座位表" p
WHERE p."車廂編號" <= CASE WHEN t."車次" IN (5, 6) THEN 6 WHEN t."車次" IN (211, 214) THEN 5 ELSE 0 END;

-- One row per ticket with every value a ticket may print.
CREATE VIEW "V_車票檢視表" AS
SELECT s."車票編號" AS "車票編號",
       s."交易編號" AS "交易編號",
       s."購票日期" AS "購票日期",
       s."乘車日期" AS "乘車日期",
       s."車線" AS "車線",
       CASE s."車線" WHEN 1 THEN '主線' WHEN 2 THEN '雲峰支線' ELSE '' END AS "車線名稱",
       COALESCE(s."車次", 0) AS "車次",
       s."起站代碼" AS "起站代碼",
       o."車站名稱" AS "起站名稱",
       o."車站英文名稱" AS "起站英文名稱",
       s."迄站代碼" AS "迄站代碼",
       e."車站名稱" AS "迄站名稱",
       e."車站英文名稱" AS "迄站英文名稱",
       s."車種" AS "車種",
       c."車種名稱" AS "車種名稱",
       COALESCE(s."車廂編號", 0) AS "車廂編號",
       COALESCE(s."座位編號", 0) AS "座位編號",
       s."票別" AS "票別",
       p."票別名稱" AS "票別名稱",
       s."車程別" AS "車程別",
       r."車程名稱" AS "車程名稱",
       s."票價" AS "票價",
       s."退票" AS "退票",
       (SELECT COUNT(*) FROM "O_補印紀錄" b WHERE b."車票編號" = s."車票編號") AS "補印次數"
FROM "O_售票紀錄" s
LEFT JOIN "B_車站代碼表" o ON o."車站代碼" = s."起站代碼"
LEFT JOIN "B_車站代碼表" e ON e."車站代碼" = s."迄站代碼"
LEFT JOIN "B_車種代碼表" c ON c."車種代碼" = s."車種"
LEFT JOIN "B_票別代碼表" p ON p."票別代碼" = s."票別"
LEFT JOIN "B_車程代碼表" r ON r."車程別" = s."車程別";
