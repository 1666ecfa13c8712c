-- ERP stand-in read by printed reports: the printer of each print-model document type at each
-- dispatch point, and the session's dispatch point.
CREATE TABLE IF NOT EXISTS CFGIMPD (
    NCODITPDI   INTEGER      NOT NULL,
    NCOINPTEX   INTEGER      NOT NULL,
    CNOMEIMPD   VARCHAR(200) NOT NULL,
    PRIMARY KEY (NCODITPDI, NCOINPTEX)
);

-- The session's dispatch point: the session setting tessamo_pack.pontoexpedicao when the
-- session set one, else 0 (this product runs without an ERP session).
CREATE SCHEMA IF NOT EXISTS tessamo_pack;
CREATE OR REPLACE FUNCTION tessamo_pack.pontoexpedicao() RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT COALESCE(NULLIF(current_setting('tessamo_pack.pontoexpedicao', true), '')::integer, 0)
$$;
