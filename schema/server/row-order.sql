-- Every table keeps the order its rows were stored in, as each table of the file does with its rowid:
-- a column of that name, numbered by the server as rows arrive and never changed by an update (the
-- server's physical order is not: an update moves the row). Lists in stored order and copy-db read it;
-- the database's column lists leave it out, as the file's leave out its rowid.
-- Run after every script that makes tables; running it again changes nothing. A table that gets the
-- column later numbers its rows in the server's present order, the best that is known of their order.
DO $$
DECLARE
    t regclass;
BEGIN
    FOR t IN
        SELECT c.oid::regclass FROM pg_class c
        WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p')
          AND NOT EXISTS (SELECT 1 FROM pg_attribute a
                          WHERE a.attrelid = c.oid AND a.attname = 'rowid' AND NOT a.attisdropped)
        ORDER BY c.relname COLLATE "C"
    LOOP
        EXECUTE format('ALTER TABLE %s ADD COLUMN rowid bigint GENERATED ALWAYS AS IDENTITY', t);
    END LOOP;
END
$$;
