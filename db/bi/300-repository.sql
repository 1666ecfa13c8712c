-- Artefact repository: the files of each published report (QVRART, in 200-report-service.sql),
-- their content as hexadecimal slices and the state log. Re-runnable.

CREATE SEQUENCE IF NOT EXISTS GEN_NCODARQ;
CREATE SEQUENCE IF NOT EXISTS GEN_NCODFRAG;
CREATE SEQUENCE IF NOT EXISTS GEN_NCODLAR;

-- One row per published file of an artefact. NSITARQ follows the newest QVRLAR row (trigger).
CREATE TABLE IF NOT EXISTS QVRARQ (
    NCODARQ   NUMERIC(15)  PRIMARY KEY,
    NCODART   NUMERIC(15)  NOT NULL REFERENCES QVRART (NCODART),
    CVERSARQ  VARCHAR(30),
    DDTARQ    TIMESTAMP,
    NTAMARQ   INTEGER,
    NPADRARQ  NUMERIC(1),
    CNOMEARQ  VARCHAR(255),
    NSITARQ   NUMERIC(2)   NOT NULL DEFAULT 0,
    NORIARQ   NUMERIC(15),
    CLOCARQ   VARCHAR(1000)
);
CREATE INDEX IF NOT EXISTS QVRARQ_NCODART ON QVRARQ (NCODART, NSITARQ);

-- The archive of a file as upper-case hexadecimal text, in slices of at most 4000 characters.
CREATE TABLE IF NOT EXISTS QVRFRAG (
    NCODFRAG   NUMERIC(15)  PRIMARY KEY,
    NCODARQ    NUMERIC(15)  NOT NULL REFERENCES QVRARQ (NCODARQ),
    NSEQFRAG   INTEGER      NOT NULL,
    CCONTFRAG  VARCHAR(4000) NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS QVRFRAG_SEQ ON QVRFRAG (NCODARQ, NSEQFRAG);

-- State log. No reference to QVRARQ: a rejected file's row is removed and its log stays.
CREATE TABLE IF NOT EXISTS QVRLAR (
    NCODLAR  NUMERIC(15)  PRIMARY KEY,
    NCODARQ  NUMERIC(15)  NOT NULL,
    CUSULAR  VARCHAR(255),
    NSITLAR  NUMERIC(2)   NOT NULL,
    CMACLAR  VARCHAR(1000),
    COBSLAR  VARCHAR(4000),
    DDTLAR   TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS QVRLAR_NCODARQ ON QVRLAR (NCODARQ, NCODLAR);

-- The client writes NSITARQ only when it creates a file; every later state arrives as a log row.
CREATE OR REPLACE FUNCTION QVRLAR_COPIA_SITUACAO() RETURNS TRIGGER AS $$
BEGIN
    UPDATE QVRARQ SET NSITARQ = (SELECT L.NSITLAR FROM QVRLAR L
                                  WHERE L.NCODARQ = NEW.NCODARQ
                                  ORDER BY L.NCODLAR DESC LIMIT 1)
     WHERE NCODARQ = NEW.NCODARQ;
    RETURN NULL;
END;
$$ LANGUAGE plpgsql;

DROP TRIGGER IF EXISTS QVRLAR_SITUACAO ON QVRLAR;
CREATE TRIGGER QVRLAR_SITUACAO AFTER INSERT OR UPDATE OF NSITLAR ON QVRLAR
    FOR EACH ROW EXECUTE FUNCTION QVRLAR_COPIA_SITUACAO();

-- The repository package's version test: 1 when the running version satisfies a file's minimum
-- version (none = any). Versions compare part by part as numbers ("10.2" > "9.12").
CREATE SCHEMA IF NOT EXISTS qvr_pack;
CREATE OR REPLACE FUNCTION qvr_pack.versao_partes(v VARCHAR) RETURNS BIGINT[] AS $$
    SELECT COALESCE(array_agg(COALESCE(NULLIF(regexp_replace(p, '[^0-9]', '', 'g'), '')::BIGINT, 0)
                              ORDER BY n), '{}')
      FROM unnest(string_to_array(trim(v), '.')) WITH ORDINALITY AS t(p, n);
$$ LANGUAGE sql IMMUTABLE;
CREATE OR REPLACE FUNCTION qvr_pack.is_versao_tessamo_maior_arq(versao VARCHAR, cversarq VARCHAR)
RETURNS INTEGER AS $$
    SELECT CASE WHEN cversarq IS NULL OR trim(cversarq) = '' THEN 1
                WHEN qvr_pack.versao_partes(versao) >= qvr_pack.versao_partes(cversarq) THEN 1
                ELSE 0 END;
$$ LANGUAGE sql IMMUTABLE;
