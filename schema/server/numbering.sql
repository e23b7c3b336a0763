-- The transaction numbers ("X" and seven digits, shared by every station) come from this sequence, so a
-- save holds nothing for them until it commits; a number a failed save took is left unused. Whoever
-- stores sales with their numbers outside the checkout (a copy, an import) moves it past them, and a
-- save that meets a stored number at or above the sequence's moves it past that number itself.
-- Running it again changes nothing.
CREATE SEQUENCE IF NOT EXISTS "s_交易編號" AS bigint MINVALUE 0 START 1;
