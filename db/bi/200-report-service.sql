-- Report service: the job table (one row per report request) and the artefact catalogue the
-- service reads reports from. Re-runnable.

-- Published reports (artefacts). The repository's other tables join it by NCODART.
CREATE SEQUENCE IF NOT EXISTS GEN_NCODART;
CREATE TABLE IF NOT EXISTS QVRART (
    NCODART     NUMERIC(15)   PRIMARY KEY,
    CUIDART     VARCHAR(32),
    CMODART     VARCHAR(100),
    CTIPOART    VARCHAR(30),
    CDESCART    VARCHAR(200),
    CPROPART    VARCHAR(4000),
    NSITART     NUMERIC(1)    NOT NULL DEFAULT 1,
    NIDCONEXAO  INTEGER
);
CREATE INDEX IF NOT EXISTS QVRART_CUIDART ON QVRART (CUIDART);

-- Report requests and their outcome. CREQIDJOB is the key every statement uses.
CREATE SEQUENCE IF NOT EXISTS GEN_QVRJOBRELATORIO;
CREATE TABLE IF NOT EXISTS QVRJOBRELATORIO (
    NIDJOB              INTEGER       PRIMARY KEY,
    CREQIDJOB           VARCHAR(32)   NOT NULL UNIQUE,
    CRELATORIOAUID      VARCHAR(32),
    CSTATUSJOB          VARCHAR(20)   NOT NULL,
    DTHRSOLICITACAO     TIMESTAMP,
    CUSUARIOSOLICITANTE VARCHAR(255),
    CPARAMETROSJSON     TEXT,
    CFILTROSJSON        TEXT,
    DTHRATUALIZACAO     TIMESTAMP,
    DTHRCONCLUSAO       TIMESTAMP,
    CDIRETORIOARQUIVO   VARCHAR(1000),
    CNOMEARQUIVO        VARCHAR(255),
    CMENSAGEMERRO       VARCHAR(4000)
);
-- The tray window lists a user's newest jobs.
CREATE INDEX IF NOT EXISTS QVRJOBRELATORIO_USUARIO
    ON QVRJOBRELATORIO (CUSUARIOSOLICITANTE, DTHRSOLICITACAO DESC);
-- The process that accepted each job (host:pid:start time), so that a process starting later can
-- tell the jobs of a process that died from those of one still running. Kept beside the job
-- table, whose columns are a stored format.
CREATE TABLE IF NOT EXISTS QVRJOBINSTANCIA (
    CREQIDJOB     VARCHAR(32)  PRIMARY KEY
                  REFERENCES QVRJOBRELATORIO (CREQIDJOB) ON DELETE CASCADE,
    CINSTANCIAJOB VARCHAR(200) NOT NULL
);
