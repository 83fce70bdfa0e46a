-- Schema velta_pcp: production of the ERP stand-in. Production lines and their users, processes,
-- company parameters, terminal and scale parameters, production orders and items, pre-labels,
-- stock entries (boxes), production event rows of the automated stations and separation lots.
-- Runs on a connection where all six ERP schemas are attached. Weights are kg.

-- Sequences of this schema: one row per sequence; NEXTVAL stores and returns last_value + increment_by.
CREATE TABLE velta_pcp.velta_sequence (
    sequence_name TEXT PRIMARY KEY COLLATE NOCASE,
    last_value    INTEGER NOT NULL DEFAULT 0,
    increment_by  INTEGER NOT NULL DEFAULT 1
);
INSERT INTO velta_pcp.velta_sequence (sequence_name) VALUES ('SQ_PRODUCAO_AUTOMATICA');  -- producao_automatica
INSERT INTO velta_pcp.velta_sequence (sequence_name) VALUES ('SQ_NUMERO_CAIXA');         -- box numbers
INSERT INTO velta_pcp.velta_sequence (sequence_name) VALUES ('SQ_LOTE_ENTRADA');         -- lote_entrada
INSERT INTO velta_pcp.velta_sequence (sequence_name) VALUES ('SQ_LOTE_SEPARACAO');       -- lote_separacao
INSERT INTO velta_pcp.velta_sequence (sequence_name) VALUES ('SQ_PRE_ETIQUETA');         -- pre_etiqueta (pre-label printing)

-- Production lines.
CREATE TABLE velta_pcp.linha_producao (
    id_linha_producao              NUMBER NOT NULL,
    codigo_empresa                 NUMBER,
    descricao                      VARCHAR2(100),
    ativa                          NUMBER(1),
    utiliza_esteira_automatizada   NUMBER(1),       -- 1: automated line, listed by the station
    fornecedor_esteira_automat     VARCHAR2(30),    -- Asuan, Aplipack, Torfresma; other or null: serial reader and scale
    host_automatizacao             VARCHAR2(100),   -- conveyor controller's address (Aplipack connects to it)
    port_automatizacao             NUMBER,          -- its TCP port (Torfresma: the port the station listens on)
    timeout_pesagem                NUMBER,          -- weighing window, ms
    tipo_processo                  VARCHAR2(2),     -- D deboning, E, M slaughter, I, T, RE
    codigo_almoxarifado_producao   NUMBER,          -- warehouse when the process names none
    codigo_fabrica                 NUMBER,          -- factory code appended to box numbers
    desativar_controle_pc_produz   NUMBER(1),       -- 1: no piece control on this line
    imprime_etiqueta_erro          NUMBER(1),       -- 1: print an error label for a refused box
    id_layout_pre_etq_erro         NUMBER,          -- layout of that error label
    id_layout_pre_etq_produto      NUMBER,
    id_layout_pre_etq_quantidade   NUMBER,
    id_layout_etq_entrada_desossa  NUMBER,
    permite_selecionar_op          NUMBER(1),       -- 1: every open item of the product is offered
    lote_abate_etiqueta_op_destino NUMBER(1),
    informar_qtde_pecas            NUMBER(1),
    possui_etapas_producao         NUMBER(1),
    localiza_op_said_prod_codbarra NUMBER(1),
    identifica_produto_produzir    NUMBER(1),
    permite_alt_dt_impres_sd_prd   NUMBER(1),
    PRIMARY KEY (id_linha_producao)
);
CREATE INDEX velta_pcp.ix_linha_producao_empresa ON linha_producao (codigo_empresa);

-- Lines assigned to database users (usuario: the database user name, upper case).
CREATE TABLE velta_pcp.usuario_linha_producao (
    usuario           VARCHAR2(30) NOT NULL,
    id_linha_producao NUMBER NOT NULL,
    PRIMARY KEY (usuario, id_linha_producao)
);
CREATE INDEX velta_pcp.ix_usuario_linha_producao_linha ON usuario_linha_producao (id_linha_producao);

-- Production processes and the processes of each line.
CREATE TABLE velta_pcp.processo (
    id_processo        NUMBER NOT NULL,
    descricao_processo VARCHAR2(60),
    PRIMARY KEY (id_processo)
);

CREATE TABLE velta_pcp.linha_producao_processo (
    id_linha_producao   NUMBER NOT NULL,
    id_processo         NUMBER NOT NULL,
    sequencia           NUMBER,
    pesagem_entrada     VARCHAR2(1),   -- A automatic, M manual
    pesagem_saida       VARCHAR2(1),   -- A automatic, M manual (the station offers the M ones)
    agrupar             VARCHAR2(20),  -- processes with the same value are sibling processes
    codigo_almoxarifado NUMBER,        -- stock warehouse of the process's boxes
    PRIMARY KEY (id_linha_producao, id_processo)
);

-- Production parameters per company.
CREATE TABLE velta_pcp.parametros (
    codigo_empresa             NUMBER NOT NULL,
    id_tabela_pcp              NUMBER,         -- default production order, tried first
    hora_inicio_dia            VARCHAR2(5),    -- HH24:MI; before it the production day is the previous day
    producao                   NUMBER,         -- movement type of production (velta_mat.tipo_movimentacao)
    reprocessamento            NUMBER,         -- movement type of reprocessing
    reclassificacao            NUMBER,         -- movement type of reclassification
    tara_carretilha            NUMBER(12,3),   -- trolley tare
    tara_gancheira             NUMBER(12,3),   -- hook-rack tare
    informar_layout_reprocesso NUMBER(1),      -- 1: reprocessing boxes use the item's reprocessing layout
    utiliza_controle_producao  NUMBER(1),      -- 1: orders must be started in the production control
    PRIMARY KEY (codigo_empresa)
);

-- Box-number parameters per company.
CREATE TABLE velta_pcp.parametro_numero_etiqueta (
    codigo_empresa       NUMBER NOT NULL,
    formato_numero_caixa VARCHAR2(20),   -- numeric picture of the box number; null: 00000000
    imprime_empresa      NUMBER(1),      -- 1: the line's factory code (000) follows the number
    PRIMARY KEY (codigo_empresa)
);

-- Scale models.
CREATE TABLE velta_pcp.balanca (
    id_balanca                 NUMBER NOT NULL,
    descricao_balanca          VARCHAR2(60),
    nome_modelo_balanca        VARCHAR2(60),
    rotina                     VARCHAR2(5),   -- G: generic frame parser
    forma_envio_peso           NUMBER,
    posicao_inicio_seq_pesagem NUMBER,
    tamanho_seq_pesagem        NUMBER,
    PRIMARY KEY (id_balanca)
);

-- Terminal parameters: one row per company and workstation (estacao, upper case). The scale
-- settings here are the fallback of the scale items; the reader, printer and PLC tag settings are
-- the terminal's own. Character codes (inicio_string, fim_string) are numbers; reader start and
-- stop strings are the texts themselves.
CREATE TABLE velta_pcp.parametro_balanca (
    id_parametro_balanca           NUMBER NOT NULL,
    codigo_empresa                 NUMBER NOT NULL,
    estacao                        VARCHAR2(30) NOT NULL,
    balanca                        VARCHAR2(60),    -- scale model name when the item names no model
    armazena_buffer                NUMBER(1),
    porta                          VARCHAR2(100),   -- scale serial port (COMn or a device path)
    sleep                          NUMBER,          -- wait before each frame is parsed, ms
    caracter_estab                 VARCHAR2(5),     -- stability character
    caracter_zerada                VARCHAR2(5),
    mascara_string_peso            VARCHAR2(60),
    utiliza_estabilizacao_balanca  NUMBER,          -- 1 by character, 0 by repeated readings
    utiliza_estabilizacao_balancao NUMBER,
    tamanho_string                 NUMBER,          -- length of the weight field
    numero_decimais                NUMBER,          -- implied decimals of the weight field
    casas_decimais_arredonda_peso  NUMBER,
    inicio_string                  NUMBER,          -- code of the frame's start character
    fim_string                     NUMBER,          -- code of the frame's stop character
    posicoes_peso                  NUMBER,          -- 1-based position of the weight field
    posicoes_estab                 NUMBER,          -- 1-based position of the stability character
    quantidade_verificacao_peso    NUMBER,
    variacao_verificacao_peso      NUMBER,
    intervalo_peso                 NUMBER,
    bits_segundos                  NUMBER,
    bits_dados                     NUMBER,
    bits_parada                    NUMBER(3,1),
    paridade                       VARCHAR2(20),    -- Nenhum, Par, Ímpar, Marca, Espaço
    controle_fluxo                 VARCHAR2(20),    -- Nenhum, Hardware, Software
    porta_leitor                   VARCHAR2(100),   -- barcode reader serial port
    tipo_leitor                    VARCHAR2(30),
    string_inicio_leitor           VARCHAR2(10),
    string_fim_leitor              VARCHAR2(10),
    bits_segundos_leitor           NUMBER,
    bits_dados_leitor              NUMBER,
    bits_parada_leitor             NUMBER(3,1),
    paridade_leitor                VARCHAR2(20),
    controle_fluxo_leitor          VARCHAR2(20),
    enviar_feedback_leitor_serial  NUMBER(1),
    ativa_leitor_2                 NUMBER(1),
    porta_leitor_2                 VARCHAR2(100),
    tipo_leitor_2                  VARCHAR2(30),
    string_inicio_leitor_2         VARCHAR2(10),
    string_fim_leitor_2            VARCHAR2(10),
    bits_segundos_leitor_2         NUMBER,
    bits_dados_leitor_2            NUMBER,
    bits_parada_leitor_2           NUMBER(3,1),
    paridade_leitor_2              VARCHAR2(20),
    controle_fluxo_leitor_2        VARCHAR2(20),
    env_feedback_leitor_serial_2   NUMBER(1),
    utiliza_leitor_ph              NUMBER(1),
    porta_leitor_ph                VARCHAR2(100),
    tipo_leitor_ph                 VARCHAR2(30),
    bits_segundos_leitor_ph        NUMBER,
    bits_dados_leitor_ph           NUMBER,
    bits_parada_leitor_ph          NUMBER(3,1),
    paridade_leitor_ph             VARCHAR2(20),
    controle_fluxo_leitor_ph       VARCHAR2(20),
    string_inicio_leitor_ph        VARCHAR2(10),
    string_fim_leitor_ph           VARCHAR2(10),
    tamanho_medicao_ph             NUMBER,
    posicao_inicio_medicao_ph      NUMBER,
    numero_decimais_medicao_ph     NUMBER,
    usa_spool_impressao_etiqueta   NUMBER(1),
    terminal_sem_porta_serial      NUMBER(1),       -- 1: the station refuses to start
    utiliza_rfid                   NUMBER(1),
    terminal_dif                   NUMBER,
    trocar_prod_balanca_zerada     NUMBER,
    equip_clas_confirmacao_auto    NUMBER(1),
    equip_clas_carc_ini_str        VARCHAR2(10),
    equip_clas_carc_fim_str        VARCHAR2(10),
    equip_clas_porta               VARCHAR2(100),
    equip_clas_bits_segundos       NUMBER,
    equip_clas_bits_dados          NUMBER,
    equip_clas_bits_parada         NUMBER(3,1),
    equip_clas_paridade            VARCHAR2(20),
    equip_clas_controle_fluxo      VARCHAR2(20),
    equip_clas_inicio_toucinho     NUMBER,
    equip_clas_tamanho_toucinho    NUMBER,
    equip_clas_inicio_lombo        NUMBER,
    equip_clas_tamanho_lombo       NUMBER,
    equip_clas_inicio_pcm          NUMBER,
    equip_clas_tamanho_pcm         NUMBER,
    porta_impressora_1             VARCHAR2(200),   -- label printer port text (GENERIC, TSPRN, PRN, a device or file)
    porta_impressora_2             VARCHAR2(200),
    resolucao_impressora_zebra     VARCHAR2(1),     -- 1: 203 dpi, 2: 300 dpi, 3: 600 dpi
    plc_comunicacao                VARCHAR2(30),
    plc_tag_server                 VARCHAR2(100),   -- OPC server of the Asuan PLC
    plc_tag_identificador          VARCHAR2(100),   -- tag: a box is in the data tags (DTR)
    plc_tag_read_item1             VARCHAR2(100),   -- data tags, read as name[0] .. name[31]
    plc_tag_write_item1            VARCHAR2(100),   -- tag: the station is ready (DSR)
    PRIMARY KEY (id_parametro_balanca)
);
CREATE UNIQUE INDEX velta_pcp.ux_parametro_balanca_estacao ON parametro_balanca (codigo_empresa, estacao);

-- Scale items of a terminal; padrao 1 marks the station's default scale. Null settings fall back
-- to the terminal's. comunicacao S: serial scale on porta; I: network scale at ip:ip_porta.
CREATE TABLE velta_pcp.parametro_balanca_item (
    id_parametro_balanca_item     NUMBER NOT NULL,
    id_parametro_balanca          NUMBER NOT NULL,
    id_balanca                    NUMBER,
    padrao                        NUMBER(1),
    comunicacao                   VARCHAR2(1),
    porta                         VARCHAR2(100),
    ip                            VARCHAR2(60),
    ip_porta                      NUMBER,
    detectar_porta_serial         NUMBER(1),       -- 1: probe COM1..COM20 for the scale
    comando_leitura_balanca       NUMBER,
    protocolo_captura_peso        NUMBER,          -- 1: every weight counts as stable
    tamanho_buffer                NUMBER,          -- frame length; 0: not fixed
    forma_envio_peso              NUMBER,
    posicao_inicio_seq_pesagem    NUMBER,
    tamanho_seq_pesagem           NUMBER,
    armazena_buffer               NUMBER(1),
    sleep                         NUMBER,
    caracter_estab                VARCHAR2(5),
    caracter_zerada               VARCHAR2(5),
    mascara_string_peso           VARCHAR2(60),
    utiliza_estabilizacao_balanca NUMBER,
    tamanho_string                NUMBER,
    numero_decimais               NUMBER,
    casas_decimais_arredonda_peso NUMBER,
    inicio_string                 NUMBER,
    fim_string                    NUMBER,
    posicoes_peso                 NUMBER,
    posicoes_estab                NUMBER,
    quantidade_verificacao_peso   NUMBER,
    variacao_verificacao_peso     NUMBER,
    intervalo_peso                NUMBER,
    bits_segundos                 NUMBER,
    bits_dados                    NUMBER,
    bits_parada                   NUMBER(3,1),
    paridade                      VARCHAR2(20),
    controle_fluxo                VARCHAR2(20),
    PRIMARY KEY (id_parametro_balanca_item)
);
CREATE INDEX velta_pcp.ix_parametro_balanca_item_terminal ON parametro_balanca_item (id_parametro_balanca, padrao);

-- Shifts; an order with a shift runs only within its hours (velta_pcp.pkg_linha_producao.visualizaOpTurno).
CREATE TABLE velta_pcp.turno (
    id_turno    NUMBER NOT NULL,
    descricao   VARCHAR2(60),
    hora_inicio VARCHAR2(5),   -- HH24:MI
    hora_fim    VARCHAR2(5),   -- HH24:MI; earlier than hora_inicio for a night shift
    PRIMARY KEY (id_turno)
);

-- Lot parameters of order items (operacao_lote RP reprocessing, RC reclassification).
CREATE TABLE velta_pcp.parametro_lote (
    id_parametro_lote NUMBER NOT NULL,
    descricao         VARCHAR2(60),
    operacao_lote     VARCHAR2(2),
    numero_lote       VARCHAR2(20),
    PRIMARY KEY (id_parametro_lote)
);

-- Production orders.
CREATE TABLE velta_pcp.tabela_pcp (
    id_tabela_pcp       NUMBER NOT NULL,
    codigo_empresa      NUMBER,
    id_linha_producao   NUMBER,
    descricao           VARCHAR2(100),
    situacao            VARCHAR2(1),    -- A open, C completed
    data_programacao    DATE,           -- day the order is programmed for; null: generic order
    prioridade_producao NUMBER,         -- order priority, lowest first
    operacao            VARCHAR2(1),    -- P production
    origem              VARCHAR2(1),    -- origin letter; null: the product's sales line's
    id_ordem_venda      NUMBER,
    id_turno            NUMBER,         -- null: any shift
    PRIMARY KEY (id_tabela_pcp)
);
CREATE INDEX velta_pcp.ix_tabela_pcp_linha ON tabela_pcp (id_linha_producao, data_programacao);

-- Production control history of an order: situacao_tabela_pcp is 'Iniciada' while the order has a
-- row without data_fim; situacao_historico is the situacao of its latest row (A, S).
CREATE TABLE velta_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp NUMBER NOT NULL,
    id_tabela_pcp                 NUMBER NOT NULL,
    data_inicio                   DATE,
    data_fim                      DATE,
    situacao                      VARCHAR2(1),
    PRIMARY KEY (id_historico_horas_tabela_pcp)
);
CREATE INDEX velta_pcp.ix_historico_horas_ordem ON historico_horas_tabela_pcp (id_tabela_pcp);

-- Production order items: the quantity of one product an order asks for.
CREATE TABLE velta_pcp.item_tabela_pcp (
    id_item_tabela_pcp            NUMBER NOT NULL,
    id_tabela_pcp                 NUMBER NOT NULL,
    sequencial_produto            NUMBER NOT NULL,
    situacao                      VARCHAR2(1),    -- A open, C completed
    tipo_unidade_medida           VARCHAR2(2),    -- U boxes (also when null); P kilograms
    quantidade_produzir           NUMBER(14,3),   -- boxes or kg asked for
    quantidade_produzida          NUMBER(14,3),
    tolerancia                    NUMBER(6,2),    -- percentage
    id_processo                   NUMBER,
    prioridade_producao           NUMBER,
    data_producao                 DATE,           -- production date of the boxes; null: the production day
    data_abate                    DATE,
    data_etiqueta                 DATE,
    dias_validade                 NUMBER,         -- null or 0: the product's
    dias_congelamento             NUMBER,
    sexo                          VARCHAR2(1),
    qtd_minima_pecas              NUMBER,
    qtd_maxima_pecas              NUMBER,
    limite_minimo_peso            NUMBER(12,3),   -- 0 or null: 0.7 times the product's gross weight
    limite_maximo_peso            NUMBER(12,3),   -- 0 or null: 1.7 times the product's gross weight
    tara_ordem_producao           NUMBER(12,3),   -- box tare of this order; 0 or null: the packaging's
    tara_embalagem                NUMBER(12,3),   -- packaging tare of this order
    fator_rastreabilidade_desossa NUMBER(12,4),   -- pieces per head entering the order
    id_parametro_lote             NUMBER,
    id_idioma                     NUMBER,         -- label language; null: the layout's
    id_layout_exp                 NUMBER,         -- box label layout; null: the material's
    id_layout_exp_reprocesso      NUMBER,
    id_ordem_venda                NUMBER,         -- sales order (destination of the boxes)
    exige_etiqueta_interna        NUMBER(1),
    PRIMARY KEY (id_item_tabela_pcp)
);
CREATE INDEX velta_pcp.ix_item_tabela_pcp_ordem ON item_tabela_pcp (id_tabela_pcp, sequencial_produto);
CREATE INDEX velta_pcp.ix_item_tabela_pcp_produto ON item_tabela_pcp (sequencial_produto);

-- Product groups whose weighings count as raw material of a group.
CREATE TABLE velta_pcp.grupo_materia_prima (
    id_grupo               NUMBER NOT NULL,   -- group of the produced product
    id_grupo_materia_prima NUMBER NOT NULL,   -- group of the raw material
    PRIMARY KEY (id_grupo, id_grupo_materia_prima)
);

-- Composition families: the groups a product is made of, and the products listed under a group.
CREATE TABLE velta_pcp.familia_composicao_produto (
    id_familia_composicao_produto NUMBER NOT NULL,
    sequencial_produto            NUMBER,
    id_grupo                      NUMBER,
    PRIMARY KEY (id_familia_composicao_produto)
);
CREATE INDEX velta_pcp.ix_familia_composicao_produto ON familia_composicao_produto (sequencial_produto);

-- Pre-printed pre-labels. The serial (id_pre_etiqueta, at most 10 digits) and the 7-character
-- id_alfa are printed on the label; the separation-lot step fills the weight, lot and sample columns.
CREATE TABLE velta_pcp.pre_etiqueta (
    id_pre_etiqueta        NUMBER NOT NULL,
    id_alfa                VARCHAR2(7),
    id_linha_producao      NUMBER,
    sequencial_produto     NUMBER,
    id_tabela_pcp          NUMBER,
    pecas                  NUMBER,
    peso_liquido           NUMBER(12,3),
    tara                   NUMBER(12,3),
    data_criacao           DATE,
    id_lote_separacao      NUMBER,
    sequencia_etiqueta     NUMBER,          -- position of the box in its lot, from 1
    ultima_etiqueta_lote   NUMBER(1),       -- 1: last box of its lot
    amostra                VARCHAR2(1),     -- S sample box, N not
    amostra_automatica     NUMBER(1),       -- 1: chosen as sample by the station
    data_separacao_amostra DATE,
    user_separacao_amostra VARCHAR2(30),
    data_coleta_amostra    DATE,            -- sample collected; until then the pre-label is refused
    PRIMARY KEY (id_pre_etiqueta)
);
CREATE INDEX velta_pcp.ix_pre_etiqueta_id_alfa ON pre_etiqueta (id_alfa);
CREATE INDEX velta_pcp.ix_pre_etiqueta_lote ON pre_etiqueta (id_lote_separacao, sequencia_etiqueta);
CREATE INDEX velta_pcp.ix_pre_etiqueta_produto ON pre_etiqueta (sequencial_produto, data_criacao);

-- Stock entries: one row per recorded box.
CREATE TABLE velta_pcp.lote_entrada (
    id_lote_entrada           NUMBER NOT NULL,
    numero_caixa              VARCHAR2(30),
    data_producao             DATE,
    sequencial_produto        NUMBER,
    peso                      NUMBER(12,3),    -- net weight
    tara_total                NUMBER(12,3),
    tara_embalagem            NUMBER(12,3),
    tara_caixa                NUMBER(12,3),
    quantidade                NUMBER,          -- pieces
    tipo_movimento            NUMBER,
    especie_movimento         VARCHAR2(5),
    tipo_embalagem            VARCHAR2(2),
    data_validade             DATE,
    data_etiqueta             DATE,            -- recorded at
    data_impressa             DATE,            -- date printed on the label
    data_abate                DATE,
    estorno                   NUMBER(1),
    segunda_via               NUMBER(1),
    reprocessamento           NUMBER(1),
    reimpressao               NUMBER(1),
    producao                  NUMBER(1),       -- 1: a production box (counts for its order item)
    liberado                  NUMBER(1),
    codigo_almoxarifado       NUMBER,
    usuario_criacao           VARCHAR2(30),
    id_idioma                 NUMBER,
    sexo                      VARCHAR2(1),
    origem                    VARCHAR2(1),
    nome_terminal             VARCHAR2(30),
    id_tabela_pcp             NUMBER,
    id_item_tabela_pcp        NUMBER,
    id_parametro_lote         NUMBER,
    id_linha_producao         NUMBER,
    id_ordem_venda            NUMBER,
    id_processo               NUMBER,
    codigo_sif                NUMBER,
    utiliza_processo_producao NUMBER(1),
    peso_recipiente           NUMBER(12,3),
    qtde_vara                 NUMBER,
    tara_total_vara           NUMBER(12,3),
    peso_padrao_real          NUMBER(12,3),    -- weighed net weight of a box recorded with the standard weight
    PRIMARY KEY (id_lote_entrada)
);
CREATE INDEX velta_pcp.ix_lote_entrada_item ON lote_entrada (id_item_tabela_pcp, producao);
CREATE INDEX velta_pcp.ix_lote_entrada_ordem ON lote_entrada (id_tabela_pcp, sequencial_produto);

-- Production event rows of the automated stations: one per recorded box ("Gerado Lote Entrada"),
-- refused box, label failure, general failure and PLC start-up failure.
CREATE TABLE velta_pcp.producao_automatica (
    id_producao_automatica NUMBER NOT NULL,
    id_linha_producao      NUMBER,
    id_pre_etiqueta        NUMBER,
    id_lote_entrada        NUMBER,
    id_tabela_pcp          NUMBER,
    data_producao          DATE,
    data_criacao           DATE NOT NULL,
    usuario_criacao        VARCHAR2(30) NOT NULL,
    string_plc             VARCHAR2(200),    -- capture record of the box
    mensagem_erro          VARCHAR2(4000),
    origem_automatica      NUMBER(1) DEFAULT 1,   -- 1: written by an automated station
    PRIMARY KEY (id_producao_automatica)
);
CREATE INDEX velta_pcp.ix_producao_automatica_pre_etq ON producao_automatica (id_pre_etiqueta, data_criacao);
CREATE INDEX velta_pcp.ix_producao_automatica_linha ON producao_automatica (id_linha_producao, data_criacao);
-- rows without a pre-label of a line and day (the station grid)
CREATE INDEX velta_pcp.ix_producao_automatica_linha_pre ON producao_automatica (id_linha_producao, id_pre_etiqueta, data_criacao);
CREATE INDEX velta_pcp.ix_producao_automatica_data ON producao_automatica (data_criacao);

-- A refused box's production date arrives as text "dd/mm/yyyy"; store it as a day count.
CREATE TRIGGER velta_pcp.tr_producao_automatica_data AFTER INSERT ON producao_automatica
WHEN typeof(NEW.data_producao) = 'text' AND NEW.data_producao GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]*'
BEGIN
    UPDATE producao_automatica
       SET data_producao = julianday(substr(NEW.data_producao, 7, 4) || '-' || substr(NEW.data_producao, 4, 2) || '-' ||
                                     substr(NEW.data_producao, 1, 2) || ' ' ||
                                     coalesce(nullif(trim(substr(NEW.data_producao, 11)), ''), '00:00:00')) - 2415018.5
     WHERE rowid = NEW.rowid;
END;

-- Separation lots: boxes of one product and production date grouped up to a weight limit.
CREATE TABLE velta_pcp.lote_separacao (
    id_lote_separacao  NUMBER NOT NULL,
    codigo_empresa     NUMBER NOT NULL,
    data_lote          DATE NOT NULL,    -- production date
    sequencial_produto NUMBER NOT NULL,
    sequencia_lote     NUMBER,           -- running lot number of the production date
    peso_limite_lote   NUMBER(12,3),
    peso_produzido     NUMBER(12,3),
    total_amostras     NUMBER,           -- sample boxes planned for the lot
    situacao           VARCHAR2(1) NOT NULL,   -- A open, F closed
    PRIMARY KEY (id_lote_separacao)
);
CREATE INDEX velta_pcp.ix_lote_separacao_data ON lote_separacao (data_lote, sequencial_produto);
-- a lot position is given once per production date, over all products: the plant reads it
CREATE UNIQUE INDEX velta_pcp.ux_lote_separacao_sequencia ON lote_separacao (data_lote, sequencia_lote);
