-- ERP-schema stand-in: configuration tables. The ERP itself runs on Oracle; these tables carry
-- the columns the framework reads, with the ERP's names, so every statement path runs here.

CREATE TABLE IF NOT EXISTS CFGGERA (
    CINTECFG   CHAR(1)      NOT NULL DEFAULT 'N',   -- integration running
    CMANUCFG   CHAR(1)      NOT NULL DEFAULT 'N',   -- maintenance running
    CVERSCFG   VARCHAR(20),                         -- database version
    NCDCOMOED  INTEGER,                             -- accounting currency
    NCDGEMOED  INTEGER,                             -- management currency
    NCDCUMOED  INTEGER,                             -- operating-cost currency
    NCDFAMOED  INTEGER,                             -- invoicing currency
    NCODILING  INTEGER      NOT NULL DEFAULT 1,     -- language of CFGTRAD texts
    CSBDUCFG   CHAR(1)                              -- Saturday is a working day ('N': not)
);
-- One row only.
CREATE UNIQUE INDEX IF NOT EXISTS CFGGERA_ONE_ROW ON CFGGERA ((TRUE));
INSERT INTO CFGGERA (CINTECFG, CMANUCFG, CVERSCFG, NCDCOMOED, NCDGEMOED, NCDCUMOED, NCDFAMOED)
VALUES ('N', 'N', '1.0.0', 1, 2, 1, 1)
ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS CFGMOED (
    NCODIMOED  INTEGER PRIMARY KEY,
    CNOMEMOED  VARCHAR(60),
    CCIFRMOED  VARCHAR(10),
    NCASAMOED  INTEGER NOT NULL DEFAULT 2,
    NCODITBPR  INTEGER,
    CEXSIMOED  VARCHAR(60),
    CEXPLMOED  VARCHAR(60),
    CABREMOED  VARCHAR(10)
);

CREATE TABLE IF NOT EXISTS CFGTRAD (
    NCODILING  INTEGER NOT NULL DEFAULT 1,
    NCODIMENS  INTEGER NOT NULL,
    CTEXTTRAD  VARCHAR(4000),
    PRIMARY KEY (NCODILING, NCODIMENS)
);

-- Installation texts for database errors, by error code, form class and key.
CREATE TABLE IF NOT EXISTS CFGMSGP (
    CCODIMEBA  VARCHAR(20)  NOT NULL,
    CCLASMSGP  VARCHAR(100) NOT NULL,
    CCHAVMSGP  VARCHAR(100) NOT NULL,
    CMESGMSGP  VARCHAR(4000),
    CSQLDMSGP  VARCHAR(4000),
    PRIMARY KEY (CCODIMEBA, CCLASMSGP, CCHAVMSGP)
);

-- Users and groups (a group is a row of CFGUSUA too).
CREATE TABLE IF NOT EXISTS CFGUSUA (
    NCODIUSUA  INTEGER PRIMARY KEY,
    CLOGIUSUA  VARCHAR(60),
    CNOMEUSUA  VARCHAR(100),
    CADMIUSUA  CHAR(1) NOT NULL DEFAULT 'N',
    CSITUUSUA  CHAR(1) NOT NULL DEFAULT 'A',
    CCAFLUSUA  CHAR(1)
);

CREATE TABLE IF NOT EXISTS CFGGRUS (
    NCODIUSUA  INTEGER NOT NULL,
    NCODIGRUS  INTEGER NOT NULL,
    PRIMARY KEY (NCODIUSUA, NCODIGRUS)
);

-- Rights of a user or group on a form class.
CREATE TABLE IF NOT EXISTS CFGDIUS (
    NCODIUSUA  INTEGER      NOT NULL,
    CCLASDIUS  VARCHAR(100) NOT NULL,
    CCONSDIUS  CHAR(1) NOT NULL DEFAULT 'N',
    CINCLDIUS  CHAR(1) NOT NULL DEFAULT 'N',
    CALTEDIUS  CHAR(1) NOT NULL DEFAULT 'N',
    CCANCDIUS  CHAR(1) NOT NULL DEFAULT 'N',
    PRIMARY KEY (NCODIUSUA, CCLASDIUS)
);

-- Holidays as "dd/mm"; CDUTLFERI 'S' marks a holiday that still counts as a working day.
CREATE TABLE IF NOT EXISTS CFGFERI (
    CDATAFERI  VARCHAR(5) PRIMARY KEY,
    CDESCFERI  VARCHAR(100),
    CDUTLFERI  CHAR(1) NOT NULL DEFAULT 'N'
);
