-- ERP stand-in read by the catalogue: print-model (document) types, document classes, the
-- operations that link them, and the bank-file report of each bank.
CREATE TABLE IF NOT EXISTS CFGTPDI (
    NCODITPDI   INTEGER      PRIMARY KEY,
    CNOMETPDI   VARCHAR(100) NOT NULL
);
CREATE TABLE IF NOT EXISTS CFGCLDO (
    NCODICLDO   INTEGER      PRIMARY KEY,
    CCLASCLDO   VARCHAR(100) NOT NULL
);
CREATE TABLE IF NOT EXISTS CFGTDOP (
    NCODIOPER   INTEGER      NOT NULL,
    NCODITPDI   INTEGER      NOT NULL,
    NCODICLDO   INTEGER      NOT NULL,
    PRIMARY KEY (NCODIOPER, NCODITPDI, NCODICLDO)
);
CREATE TABLE IF NOT EXISTS FINBANC (
    NCODIBANC   INTEGER      PRIMARY KEY,
    CNOMEBANC   VARCHAR(100),
    UIDRELAT    VARCHAR(32)
);

-- The ERP session's operation code; this product runs without an ERP session, so it is 0.
CREATE SCHEMA IF NOT EXISTS tessamo_pack;
DO $$BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                  WHERE n.nspname = 'tessamo_pack' AND p.proname = 'codigooperacao') THEN
    CREATE FUNCTION tessamo_pack.codigooperacao() RETURNS integer
      LANGUAGE sql STABLE AS 'SELECT 0';
  END IF;
END$$;
