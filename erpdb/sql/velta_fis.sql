-- Schema velta_fis: companies and the accounting inconsistencies of the ERP stand-in.
-- Runs on a connection where all six ERP schemas are attached.

CREATE TABLE velta_fis.velta_sequence (
    sequence_name TEXT PRIMARY KEY COLLATE NOCASE,
    last_value    INTEGER NOT NULL DEFAULT 0,
    increment_by  INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE velta_fis.empresa (
    codigo_empresa NUMBER NOT NULL,
    razao_social   VARCHAR2(100) NOT NULL,
    nome_fantasia  VARCHAR2(60),
    sif            NUMBER,   -- federal inspection service number printed on labels; null: none
    logotipo       BLOB,     -- company logo, a Windows bitmap (BMP) image
    PRIMARY KEY (codigo_empresa)
);

-- Inconsistencies that the online accounting reported (CTB_ONLINE errors);
-- VELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia fills it, the error dialog lists it.
CREATE TABLE velta_fis.inconsistencia_contabilizacao (
    codigo_empresa NUMBER,
    data           DATE,
    chave          VARCHAR2(100),   -- key of the accounting document
    especie        VARCHAR2(10),    -- document species
    documento      VARCHAR2(60),
    descricao_erro VARCHAR2(4000)
);

-- Inconsistencies left pending by the accounting check; grava_inconsistencia moves them into
-- inconsistencia_contabilizacao.
CREATE TABLE velta_fis.inconsistencia_contabil_pendente (
    codigo_empresa NUMBER,
    data           DATE,
    chave          VARCHAR2(100),
    especie        VARCHAR2(10),
    documento      VARCHAR2(60),
    descricao_erro VARCHAR2(4000)
);
