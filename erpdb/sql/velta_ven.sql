-- Schema velta_ven: products, packaging, sales lines and orders, and label layouts of the ERP stand-in.
-- Runs on a connection where all six ERP schemas are attached.

CREATE TABLE velta_ven.velta_sequence (
    sequence_name TEXT PRIMARY KEY COLLATE NOCASE,
    last_value    INTEGER NOT NULL DEFAULT 0,
    increment_by  INTEGER NOT NULL DEFAULT 1
);

-- Sales lines; a product's origin letter is its sales line's unless its order names one.
CREATE TABLE velta_ven.linha (
    id_linha  NUMBER NOT NULL,
    descricao VARCHAR2(60),
    origem    VARCHAR2(1),   -- P production, E, M, I, T
    PRIMARY KEY (id_linha)
);

-- Packaging of a product. peso is the box's weight in kg; a plastic packaging has part of that
-- weight in plastic (peso_embalagem_plastica), which the tare rule treats apart.
CREATE TABLE velta_ven.embalagem (
    id_embalagem               NUMBER NOT NULL,
    descricao                  VARCHAR2(60),
    peso                       NUMBER(12,3),
    utiliza_embalagem_plastica NUMBER(1),
    peso_embalagem_plastica    NUMBER(12,3),
    quantidade_embalagem       NUMBER,
    embalagem_individual       NUMBER(1),
    embalagem_coletiva         NUMBER(1),
    PRIMARY KEY (id_embalagem)
);

-- Products. Weights in kg. velta_ven.peso_bruto_produto(product, 0, pieces, 1, order tare) is the
-- box tare: the order tare when it is greater than 0, else the packaging's peso, plus pieces times
-- tara_embalagem_peca.
CREATE TABLE velta_ven.produto (
    sequencial_produto          NUMBER NOT NULL,   -- internal product number
    codigo_produto              NUMBER NOT NULL,   -- code printed on pre-labels (at most 9 digits)
    descricao                   VARCHAR2(100),
    id_linha                    NUMBER,            -- sales line (velta_ven.linha)
    codigo_material             NUMBER,            -- material (velta_mat.material)
    id_embalagem                NUMBER,            -- packaging (velta_ven.embalagem)
    id_grupo                    NUMBER,            -- product group
    peso_bruto                  NUMBER(12,3),      -- nominal gross weight; weight limits default to 0.7 / 1.7 times it
    peso_liquido                NUMBER(12,3),      -- nominal net weight; the standard weight
    tara_producao               NUMBER(12,3),      -- production tare shown in the station grid when not 0
    tara_embalagem_peca         NUMBER(12,3),      -- packaging weight per piece (inner bags)
    dias_validade               NUMBER,            -- shelf life in days
    calcula_validade_sobre      VARCHAR2(1),       -- E (or null): validity from the label date; otherwise from the slaughter date
    permite_peso_padrao         NUMBER(1),         -- 1: boxes may be recorded with the standard weight
    tipo_peso_padrao            VARCHAR2(1),       -- V: standard weight within the variation band
    variacao_peso_padrao_minimo NUMBER(12,3),      -- band below peso_liquido
    variacao_peso_padrao_maximo NUMBER(12,3),      -- band above peso_liquido
    tipo_classificacao          VARCHAR2(5),       -- CCO: carcass on a trolley, trolley and hook-rack tares apply
    utiliza_gancheira           NUMBER(1),         -- 1: the carcass hangs on a hook rack
    tara_gancheira              NUMBER(12,3),      -- hook-rack tare; 0: the company's
    tara_carretilha             NUMBER(12,3),      -- trolley tare; 0: the company's
    PRIMARY KEY (sequencial_produto)
);
CREATE UNIQUE INDEX velta_ven.ux_produto_codigo ON produto (codigo_produto);

-- Product descriptions per language.
CREATE TABLE velta_ven.produto_pcp (
    sequencial_produto NUMBER NOT NULL,
    id_idioma          NUMBER NOT NULL,
    descricao          VARCHAR2(100),
    PRIMARY KEY (sequencial_produto, id_idioma)
);

-- Sales orders; the slaughter destination decides piece control and separation lots.
CREATE TABLE velta_ven.ordem_venda (
    id_ordem_venda   NUMBER NOT NULL,
    codigo_empresa   NUMBER,
    codigo_cliente   NUMBER,
    id_destino_abate NUMBER,   -- velta_pec.destino_abate
    PRIMARY KEY (id_ordem_venda)
);

-- Label layouts. novo_layout 1: ZPL templates (one per printer resolution) with <<COLUMN>>
-- placeholders filled from the rows of sql; otherwise a layout of records and fields
-- (layout_exp_registro, layout_exp_campo) formatted from the columns of sql.
CREATE TABLE velta_ven.layout_exp (
    id_layout_exp           NUMBER NOT NULL,
    descricao               VARCHAR2(100),
    sql                     VARCHAR2(4000),   -- label data statement with named parameters
    ativo                   NUMBER(1),
    novo_layout             NUMBER(1),
    layout_etiqueta         VARCHAR2(4000),   -- ZPL for 203 dpi
    layout_etiqueta_300dpi  VARCHAR2(4000),   -- ZPL for 300 dpi
    layout_etiqueta_600dpi  VARCHAR2(4000),   -- ZPL for 600 dpi
    prefixo                 VARCHAR2(20),
    extensao                VARCHAR2(10),
    tipo                    VARCHAR2(10),
    id_idioma               NUMBER,
    data_utilizacao         DATE,             -- last use (velta_ven.pkg_layout_exp.setar_data_utilizacao)
    PRIMARY KEY (id_layout_exp)
);

-- Records (text lines) of a record layout, in ordem; fixo 1: fields padded to their width.
CREATE TABLE velta_ven.layout_exp_registro (
    id_layout_exp_registro NUMBER NOT NULL,
    id_layout_exp          NUMBER NOT NULL,
    ordem                  NUMBER,
    fixo                   NUMBER(1),
    PRIMARY KEY (id_layout_exp_registro)
);
CREATE INDEX velta_ven.ix_layout_exp_registro_layout ON layout_exp_registro (id_layout_exp, ordem);

-- Fields of a record: tipo V takes the data column named in conteudo, U the same column holding
-- UTF-16LE hex digits, any other tipo prints conteudo itself.
CREATE TABLE velta_ven.layout_exp_campo (
    id_layout_exp_campo    NUMBER NOT NULL,
    id_layout_exp_registro NUMBER NOT NULL,
    ordem                  NUMBER,
    tipo                   VARCHAR2(1),
    formato                VARCHAR2(60),    -- TO_CHAR model for numbers and dates
    tamanho                NUMBER,          -- width in a fixed record
    conteudo               VARCHAR2(200),
    nome                   VARCHAR2(60),
    elimina_espaco_vazio   NUMBER(1),       -- 1: trim instead of padding to the width
    PRIMARY KEY (id_layout_exp_campo)
);
CREATE INDEX velta_ven.ix_layout_exp_campo_registro ON layout_exp_campo (id_layout_exp_registro, ordem);
