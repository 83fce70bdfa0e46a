-- Schema velta: session and system objects of the ERP stand-in.
-- Holds the session hand-over rows the host writes for the library, the system settings, the
-- temporary key lists used in IN conditions, the companies users may see and the catalogue that
-- turns database error texts into operator messages.
-- Runs on a connection where velta, velta_pcp, velta_ven, velta_fis, velta_pec and velta_mat are
-- attached. Types: NUMBER for numbers, VARCHAR2 for text, DATE for date-times (REAL day counts since
-- 30/12/1899), BLOB for binary data.

-- Sequences of this schema: one row per sequence; NEXTVAL stores and returns last_value + increment_by.
CREATE TABLE velta.velta_sequence (
    sequence_name TEXT PRIMARY KEY COLLATE NOCASE,
    last_value    INTEGER NOT NULL DEFAULT 0,
    increment_by  INTEGER NOT NULL DEFAULT 1
);

-- Session parameters the host leaves before DBSync; the library reads and deletes the rows whose
-- name starts with *BDE*. Each database session sees only its own rows, as on the ERP's server: the
-- rows are kept with the key of the connection that wrote them (velta_sessao(), a function of the
-- connection), and velta.velta_session is the view of the calling connection's rows; inserts and
-- deletes through it touch only those.
CREATE TABLE velta.velta_session_linhas (
    sessao  VARCHAR2(64) NOT NULL,   -- key of the database session that wrote the row
    name    VARCHAR2(100) NOT NULL,  -- parameter name, e.g. *BDE*LANGUAGE
    c_value VARCHAR2(4000),          -- value as text
    n_value NUMBER                   -- order of the rows
);
CREATE INDEX velta.ix_velta_session_linhas ON velta_session_linhas (sessao, name);

CREATE VIEW velta.velta_session AS
SELECT name, c_value, n_value FROM velta_session_linhas WHERE sessao = velta_sessao();

CREATE TRIGGER velta.tr_velta_session_inserir INSTEAD OF INSERT ON velta_session
BEGIN
    INSERT INTO velta_session_linhas (sessao, name, c_value, n_value)
    VALUES (velta_sessao(), NEW.name, NEW.c_value, NEW.n_value);
END;

CREATE TRIGGER velta.tr_velta_session_excluir INSTEAD OF DELETE ON velta_session
BEGIN
    DELETE FROM velta_session_linhas
     WHERE sessao = velta_sessao() AND name = OLD.name
       AND c_value IS OLD.c_value AND n_value IS OLD.n_value;
END;

CREATE TRIGGER velta.tr_velta_session_alterar INSTEAD OF UPDATE ON velta_session
BEGIN
    UPDATE velta_session_linhas SET name = NEW.name, c_value = NEW.c_value, n_value = NEW.n_value
     WHERE sessao = velta_sessao() AND name = OLD.name
       AND c_value IS OLD.c_value AND n_value IS OLD.n_value;
END;

-- Temporary list of values under a key, read by IN conditions (key 9: candidate production orders).
-- Values arrive as text in the station's formats; the triggers below store them in the column's type.
CREATE TABLE velta.clausula_in (
    chave    NUMBER NOT NULL,
    numero   NUMBER,
    data     DATE,
    caracter VARCHAR2(4000)
);
CREATE INDEX velta.ix_clausula_in_chave ON clausula_in (chave);

-- A number written with a decimal comma ("12,5") becomes the number 12.5.
CREATE TRIGGER velta.tr_clausula_in_numero AFTER INSERT ON clausula_in
WHEN typeof(NEW.numero) = 'text'
BEGIN
    UPDATE clausula_in SET numero = CAST(replace(NEW.numero, ',', '.') AS NUMERIC)
     WHERE rowid = NEW.rowid;
END;

-- A date written "dd/mm/yyyy" or "dd/mm/yyyy hh:mm[:ss]" becomes a day count.
CREATE TRIGGER velta.tr_clausula_in_data AFTER INSERT ON clausula_in
WHEN typeof(NEW.data) = 'text' AND NEW.data GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]*'
BEGIN
    UPDATE clausula_in
       SET data = julianday(substr(NEW.data, 7, 4) || '-' || substr(NEW.data, 4, 2) || '-' ||
                            substr(NEW.data, 1, 2) || ' ' ||
                            coalesce(nullif(trim(substr(NEW.data, 11)), ''), '00:00:00')) - 2415018.5
     WHERE rowid = NEW.rowid;
END;

-- System settings: one column per setting, read from the first row.
CREATE TABLE velta.config_velta (
    utiliza_rendimento NUMBER(1)  -- 1: yield control is on
);

-- Companies a database user may see. Statements take codigo_empresa from it; on the ERP the rows
-- are those of the session's user.
CREATE TABLE velta.empresas_permitidas (
    usuario        VARCHAR2(30) NOT NULL,
    codigo_empresa NUMBER NOT NULL,
    PRIMARY KEY (usuario, codigo_empresa)
);
CREATE INDEX velta.ix_empresas_permitidas_empresa ON empresas_permitidas (codigo_empresa);

-- Operator messages of known database errors (velta.pkg_erro.mensagem_erro): the first row whose
-- texto_erro occurs in the raw error text gives the message.
CREATE TABLE velta.mensagem_erro (
    id_mensagem_erro NUMBER NOT NULL,
    texto_erro       VARCHAR2(200) NOT NULL,   -- substring looked for in the error text
    mensagem         VARCHAR2(2000) NOT NULL,  -- message shown to the operator
    PRIMARY KEY (id_mensagem_erro)
);
