-- Schema velta_pec: slaughter destinations, slaughter parameters and the weighings that feed the
-- raw-material traceability of the ERP stand-in.
-- Runs on a connection where all six ERP schemas are attached.

CREATE TABLE velta_pec.velta_sequence (
    sequence_name TEXT PRIMARY KEY COLLATE NOCASE,
    last_value    INTEGER NOT NULL DEFAULT 0,
    increment_by  INTEGER NOT NULL DEFAULT 1
);

-- Slaughter destinations (markets) of sales orders: piece control, separation lots and sampling.
CREATE TABLE velta_pec.destino_abate (
    id_destino_abate            NUMBER NOT NULL,
    descricao                   VARCHAR2(60),
    mercado_interno             NUMBER(1),      -- 1: domestic market
    tipo_destino                VARCHAR2(1),    -- D: default destination of its market
    modelo_rastreabilidade      VARCHAR2(1),    -- traceability model N, S or B
    utiliza_controle_peca       NUMBER(1),      -- 1: pieces limited by the raw material that entered the order
    data_producao_data_abate    NUMBER(1),
    utiliza_separacao_lote      NUMBER(1),      -- 1: boxes are grouped into separation lots
    qtde_maxima_kg_lote         NUMBER(12,3),   -- lot weight limit, kg
    tempo_parada_lote           NUMBER(12,6),   -- longest pause within a lot, days
    coleta_primeira_caixa_lote  NUMBER(1),      -- 1: the first box of a lot is a sample
    coleta_ultima_caixa_lote    NUMBER(1),      -- 1: the last box of a lot is a sample
    utiliza_coleta_lote         NUMBER(1),      -- 1: samples are taken
    coleta_aleatoria_caixa_lote NUMBER(1),      -- 1: random samples are taken
    qtde_caixa_coleta_lote      NUMBER,         -- random samples per lot
    controle_lote_por_op        NUMBER(1),      -- 1: lot weight limited per production order
    PRIMARY KEY (id_destino_abate)
);

-- Slaughter parameters per company.
CREATE TABLE velta_pec.parametros (
    codigo_empresa NUMBER NOT NULL,
    habilitado_ue  NUMBER(1),   -- 1: the plant is enabled for the European Union
    PRIMARY KEY (codigo_empresa)
);

-- Deboning weighings of the production orders (heads entering a deboning order).
CREATE TABLE velta_pec.pesagem_desossa (
    id_pesagem_desossa NUMBER NOT NULL,
    id_tabela_pcp      NUMBER,
    sequencial_produto NUMBER,
    peso               NUMBER(12,3),
    data_pesagem       DATE,
    PRIMARY KEY (id_pesagem_desossa)
);
CREATE INDEX velta_pec.ix_pesagem_desossa_ordem ON pesagem_desossa (id_tabela_pcp);

-- Cattle purchase orders, slaughter lots and slaughter records behind the carcass weighings.
CREATE TABLE velta_pec.ordem_compra_gado (
    id_ordem_compra_gado NUMBER NOT NULL,
    codigo_empresa       NUMBER,
    data_compra          DATE,
    PRIMARY KEY (id_ordem_compra_gado)
);

CREATE TABLE velta_pec.lote_abate (
    id_lote_abate        NUMBER NOT NULL,
    codigo_empresa       NUMBER,
    id_ordem_compra_gado NUMBER,
    data_abate           DATE,
    PRIMARY KEY (id_lote_abate)
);
CREATE INDEX velta_pec.ix_lote_abate_data ON lote_abate (codigo_empresa, data_abate);

CREATE TABLE velta_pec.abate (
    id_abate        NUMBER NOT NULL,
    id_lote_abate   NUMBER,
    sequencia_abate NUMBER,
    data_abate      DATE,
    PRIMARY KEY (id_abate)
);

-- Carcass weighings; resultado_classificacao EX or NR decides which destinations a carcass may feed.
CREATE TABLE velta_pec.carcaca_pesagem (
    id_carcaca_pesagem      NUMBER NOT NULL,
    id_abate                NUMBER,
    id_lote_abate           NUMBER,
    id_item_tabela_pcp      NUMBER,        -- production order item the carcass went to
    sequencial_produto      NUMBER,
    resultado_classificacao VARCHAR2(2),
    peso                    NUMBER(12,3),
    data_pesagem            DATE,
    PRIMARY KEY (id_carcaca_pesagem)
);
CREATE INDEX velta_pec.ix_carcaca_pesagem_item ON carcaca_pesagem (id_item_tabela_pcp);
CREATE INDEX velta_pec.ix_carcaca_pesagem_lote ON carcaca_pesagem (id_lote_abate);
