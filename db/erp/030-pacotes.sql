-- ERP-schema stand-in: the database packages the framework calls, as schemas with functions
-- of the same names.

-- The session's unique id, stable for the life of one server session.
CREATE SCHEMA IF NOT EXISTS dbms_session;
CREATE OR REPLACE FUNCTION dbms_session.unique_session_id() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT pg_backend_pid()::text || '-' ||
           to_char(backend_start, 'YYYYMMDDHH24MISSUS')
      FROM pg_stat_activity WHERE pid = pg_backend_pid()
$$;

CREATE SCHEMA IF NOT EXISTS tessamo_pack;
DROP FUNCTION IF EXISTS tessamo_pack.fdescricaoviaimpressao(text, numeric);
CREATE OR REPLACE FUNCTION tessamo_pack.fdescricaoviaimpressao(ptipomodelo text,
                                                               pvia double precision)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pvia IS NULL OR pvia < 1 THEN ''
                ELSE coalesce(ptipomodelo, '') || ' - Via ' || trunc(pvia)::text END
$$;
CREATE OR REPLACE FUNCTION tessamo_pack.favisodocumentolegal(pcomprovante text DEFAULT NULL,
                                                             ptipomodelo text DEFAULT NULL)
RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT ''::text $$;

-- Row locks: one row per lock, released by the session that holds it.
CREATE TABLE IF NOT EXISTS QLK_LOCKED_ROW (
    UUID            VARCHAR(40) PRIMARY KEY,
    QLR_TABLE_NAME  VARCHAR(100) NOT NULL,
    QLR_ROW_ID      VARCHAR(100) NOT NULL,
    QLR_MOTIVO      VARCHAR(400),
    QLR_NCODIUSUA   INTEGER,
    QLR_SESSIONID   VARCHAR(100) NOT NULL,
    QLR_DATE        TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX IF NOT EXISTS QLK_LOCKED_ROW_KEY ON QLK_LOCKED_ROW (QLR_TABLE_NAME, QLR_ROW_ID);

CREATE SCHEMA IF NOT EXISTS tessamo_pack_locktables;
-- Answers the lock row that holds the row: this session's new lock on success, the other
-- session's lock when it is taken (result_success false).
CREATE OR REPLACE FUNCTION tessamo_pack_locktables.lockrow(p_table_name text, p_row_id text,
                                                           p_motivo text, p_ncodiusua integer)
RETURNS TABLE (result_success boolean, result_msg text, uuid varchar, qlr_table_name varchar,
               qlr_row_id varchar, qlr_motivo varchar, qlr_ncodiusua integer,
               qlr_sessionid varchar, qlr_date timestamp)
LANGUAGE plpgsql AS $$
DECLARE
    me text := dbms_session.unique_session_id();
    r QLK_LOCKED_ROW%ROWTYPE;
BEGIN
    SELECT * INTO r FROM QLK_LOCKED_ROW l
     WHERE l.QLR_TABLE_NAME = upper(p_table_name) AND l.QLR_ROW_ID = p_row_id;
    IF FOUND AND r.QLR_SESSIONID <> me THEN
        RETURN QUERY SELECT false, 'Registro bloqueado'::text, r.UUID, r.QLR_TABLE_NAME,
            r.QLR_ROW_ID, r.QLR_MOTIVO, r.QLR_NCODIUSUA, r.QLR_SESSIONID, r.QLR_DATE;
        RETURN;
    END IF;
    IF NOT FOUND THEN
        INSERT INTO QLK_LOCKED_ROW (UUID, QLR_TABLE_NAME, QLR_ROW_ID, QLR_MOTIVO, QLR_NCODIUSUA,
                                    QLR_SESSIONID)
        VALUES (md5(random()::text || clock_timestamp()::text), upper(p_table_name), p_row_id,
                p_motivo, p_ncodiusua, me)
        RETURNING * INTO r;
    END IF;
    RETURN QUERY SELECT true, ''::text, r.UUID, r.QLR_TABLE_NAME, r.QLR_ROW_ID, r.QLR_MOTIVO,
        r.QLR_NCODIUSUA, r.QLR_SESSIONID, r.QLR_DATE;
END
$$;
CREATE OR REPLACE FUNCTION tessamo_pack_locktables.clearmylocks() RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE n integer;
BEGIN
    DELETE FROM QLK_LOCKED_ROW WHERE QLR_SESSIONID = dbms_session.unique_session_id();
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;
