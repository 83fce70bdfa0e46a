-- Stored routines of the ERP stand-in on PostgreSQL, with the behaviour of erpdb/rotinas.cpp and
-- erpdb/rotinas_producao.cpp. A routine PKG.ROTINA of schema S is the function s.pkg__rotina;
-- the backend finds them by that name. Package state lives in session settings (velta.*).

-- Current company of the session.
CREATE OR REPLACE FUNCTION velta.pkg_velta__set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('velta.empresa', coalesce(p_empresa, 0)::text, false);
END $$;

CREATE OR REPLACE FUNCTION velta.pkg_velta__get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS
$$ SELECT nullif(current_setting('velta.empresa', true), '')::numeric $$;

-- Date and number formats of the session: always dd/mm/yyyy and the decimal comma here; the call
-- records that the session asked for them.
CREATE OR REPLACE FUNCTION velta.set_nls_parameters() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('velta.nls', 'NLS_DATE_FORMAT=DD/MM/YYYY;NLS_NUMERIC_CHARACTERS=,.', false);
END $$;

-- Operator message of a database error: the message of the longest known error text that the raw
-- text contains, the raw text otherwise.
CREATE OR REPLACE FUNCTION velta.pkg_erro__mensagem_erro(p_texto text) RETURNS text
LANGUAGE sql STABLE AS $$
SELECT coalesce(
    (SELECT m.mensagem FROM velta.mensagem_erro m
      WHERE m.texto_erro <> '' AND strpos(p_texto, m.texto_erro) > 0
      ORDER BY length(m.texto_erro) DESC, m.id_mensagem_erro
      LIMIT 1),
    nullif(p_texto, ''))
$$;

-- Shift filter of a production line: 1 when the order has no shift or the server's time of day
-- lies within its shift's hours (a night shift ends on the next day), 0 outside them; null when
-- the order does not exist. The line and the mode ('I') are accepted and not needed here.
CREATE OR REPLACE FUNCTION velta_pcp.pkg_linha_producao__visualizaopturno(
    p_id_tabela_pcp numeric, p_id_linha_producao numeric DEFAULT NULL, p_modo text DEFAULT NULL) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_turno numeric;
    v_inicio text;
    v_fim text;
    v_agora text := velta_to_char(velta_sysdate(), 'HH24:MI');
BEGIN
    SELECT t.id_turno, u.hora_inicio, u.hora_fim INTO v_turno, v_inicio, v_fim
      FROM velta_pcp.tabela_pcp t LEFT JOIN velta_pcp.turno u ON u.id_turno = t.id_turno
     WHERE t.id_tabela_pcp = p_id_tabela_pcp;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    IF v_turno IS NULL OR coalesce(v_inicio, '') = '' OR coalesce(v_fim, '') = '' THEN
        RETURN 1;
    END IF;
    IF v_inicio COLLATE "C" <= v_fim COLLATE "C" THEN
        RETURN CASE WHEN v_agora COLLATE "C" >= v_inicio AND v_agora COLLATE "C" < v_fim THEN 1 ELSE 0 END;
    END IF;
    RETURN CASE WHEN v_agora COLLATE "C" >= v_inicio OR v_agora COLLATE "C" < v_fim THEN 1 ELSE 0 END;
END $$;

-- Production-control state of an order: "Iniciada" while a history row has no end, "Parada" when
-- every row has ended, "Não Iniciada" without history.
CREATE OR REPLACE FUNCTION velta_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS text LANGUAGE sql STABLE AS $$
SELECT CASE WHEN count(*) = 0 THEN 'Não Iniciada'
            WHEN sum(CASE WHEN data_fim IS NULL THEN 1 ELSE 0 END) > 0 THEN 'Iniciada'
            ELSE 'Parada' END
  FROM velta_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = p_id_tabela_pcp
$$;

-- Situation of the order's latest history row; null without history.
CREATE OR REPLACE FUNCTION velta_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(p_id_tabela_pcp numeric)
RETURNS text LANGUAGE sql STABLE AS $$
SELECT situacao::text FROM velta_pcp.historico_horas_tabela_pcp
 WHERE id_tabela_pcp = p_id_tabela_pcp
 ORDER BY data_inicio DESC NULLS LAST, id_historico_horas_tabela_pcp DESC
 LIMIT 1
$$;

-- Printed code of a separation lot: the lot date as DDMMYY followed by its running number in three
-- digits ("100324007"); null for an unknown lot.
CREATE OR REPLACE FUNCTION velta_pcp.pkg_lote_separacao__etiqueta_lote(p_id_lote_separacao numeric)
RETURNS text LANGUAGE sql STABLE AS $$
SELECT velta_to_char(data_lote, 'DDMMYY') || velta_lpad(velta_to_char(coalesce(sequencia_lote, 0)), 3, '0')
  FROM velta_pcp.lote_separacao WHERE id_lote_separacao = p_id_lote_separacao
$$;

-- Box tare of a product (product, 0, pieces, 1, order tare): the order tare when it is greater
-- than 0, else the packaging's weight, plus the pieces times the product's packaging weight per
-- piece. Null for an unknown product.
CREATE OR REPLACE FUNCTION velta_ven.peso_bruto_produto(
    p_sequencial_produto numeric, p_2 numeric, p_pecas numeric, p_4 numeric, p_tara_ordem numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
SELECT CASE WHEN coalesce(p_tara_ordem, 0) > 0 THEN p_tara_ordem ELSE coalesce(e.peso, 0) END
       + coalesce(p_pecas, 0) * coalesce(p.tara_embalagem_peca, 0)
  FROM velta_ven.produto p LEFT JOIN velta_ven.embalagem e ON e.id_embalagem = p.id_embalagem
 WHERE p.sequencial_produto = p_sequencial_produto
$$;

-- A label layout was used now.
CREATE OR REPLACE FUNCTION velta_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE velta_ven.layout_exp SET data_utilizacao = velta_sysdate() WHERE id_layout_exp = p_id_layout_exp;
END $$;

-- The pending inconsistencies are the package's state: grava_inconsistencia publishes them in the
-- table the error dialog lists; zera_inconsistencia forgets them.
CREATE OR REPLACE FUNCTION velta_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO velta_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM velta_fis.inconsistencia_contabil_pendente;
    DELETE FROM velta_fis.inconsistencia_contabil_pendente;
END $$;

CREATE OR REPLACE FUNCTION velta_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM velta_fis.inconsistencia_contabil_pendente;
END $$;

-- Serial port of a scale item, saved by the station when it found the scale on another port.
CREATE OR REPLACE FUNCTION velta_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca(
    p_id_parametro_balanca_item numeric, p_porta text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE velta_pcp.parametro_balanca_item SET porta = nullif(p_porta, '')
     WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
END $$;
