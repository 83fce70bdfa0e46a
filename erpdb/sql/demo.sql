-- Demo plant of the ERP stand-in: two companies, the database user OPERADOR, one automated line of
-- each equipment mode plus an inactive line, products with packaging, today's production orders,
-- label layouts, box-number, terminal and scale parameters of the workstation ESTACAO01, a
-- slaughter destination with separation lots and sampling, and pre-labels ready to be weighed.
-- Runs after the six schema scripts. Orders, pre-labels and event rows are dated on the day the
-- plant is created.
--
-- Lines (company, equipment, end points on 127.0.0.1):
--   1  company 1  serial reader COM1 + serial scale COM2
--   2  company 2  serial reader COM1 + network scale, port 9203
--   3  company 1  Aplipack controller, the station connects to port 9201
--   4  company 1  Torfresma controller, connects to the station on port 9202
--   5  company 1  Asuan PLC, OPC server 127.0.0.1:9204
--   6  company 1  inactive
-- Scale frames (serial and network): STX, a stability character E, seven digits of grams, ETX;
-- e.g. STX "E0020650" ETX is 20.650 kg. Reader codes end with a carriage return.

-- One clock reading for the whole script, so that every row is dated on the same day.
CREATE TEMP TABLE relogio_demo AS
SELECT CAST(julianday('now','localtime') - 2415018.5 AS INTEGER) AS hoje,
       (julianday('now','localtime') - 2415018.5) AS agora;

-------------------------------------------------------------------------------------------------
-- Companies, users, system settings
-------------------------------------------------------------------------------------------------
-- Company 1 has a 2x2 24-bit BMP logo (blue, green / red, white).
INSERT INTO velta_fis.empresa (codigo_empresa, razao_social, nome_fantasia, sif, logotipo) VALUES
 (1, 'VELTA ALIMENTOS S.A.', 'VELTA', 1234,
  X'424D460000000000000036000000280000000200000002000000010018000000000010000000130B0000130B00000000000000000000FF000000FF0000000000FFFFFFFF0000'),
 (2, 'FRIGORIFICO VALE VERDE LTDA', 'VALE VERDE', 5678, NULL);

INSERT INTO velta.empresas_permitidas (usuario, codigo_empresa) VALUES ('OPERADOR', 1), ('OPERADOR', 2);

INSERT INTO velta.config_velta (utiliza_rendimento) VALUES (0);

INSERT INTO velta.mensagem_erro (id_mensagem_erro, texto_erro, mensagem) VALUES
 (1, 'ORA-00001', 'Registro duplicado: já existe um registro com estas informações.'),
 (2, 'UNIQUE constraint failed', 'Registro duplicado: já existe um registro com estas informações.'),
 (3, 'ORA-01400', 'Campo obrigatório não informado.'),
 (4, 'NOT NULL constraint failed', 'Campo obrigatório não informado.'),
 (5, 'ORA-02291', 'Registro relacionado não encontrado.'),
 (6, 'ORA-02292', 'O registro possui dependentes e não pode ser excluído.'),
 (7, 'ORA-01722', 'Número inválido.'),
 (8, 'ORA-02289', 'Sequência não encontrada no banco de dados.'),
 (9, 'database is locked', 'Banco de dados ocupado por outra estação. Tente novamente.');

-------------------------------------------------------------------------------------------------
-- Materials, movement types, products, packaging, sales
-------------------------------------------------------------------------------------------------
INSERT INTO velta_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie) VALUES
 (1, 'PRODUÇÃO', 'PRD'),
 (3, 'REPROCESSAMENTO', 'REP'),
 (4, 'RECLASSIFICAÇÃO', 'RCL');

-- Material layouts: 1 ZPL box label, 3 record layout (layout_exp below).
INSERT INTO velta_mat.material (codigo_material, descricao, id_layout_exp, codigo_almoxarifado) VALUES
 (501, 'CONTRA FILÉ BOVINO', 1, 10),
 (502, 'PICANHA BOVINA', 1, 10),
 (503, 'COXÃO MOLE BOVINO', 3, 10),
 (504, 'MEIA CARCAÇA SUÍNA', 1, 20),
 (505, 'FRALDINHA BOVINA', 1, 10);

INSERT INTO velta_ven.linha (id_linha, descricao, origem) VALUES
 (1, 'BOVINOS - DESOSSA', 'P'),
 (2, 'SUÍNOS', 'P');

INSERT INTO velta_ven.embalagem (id_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica,
                                 quantidade_embalagem, embalagem_individual, embalagem_coletiva) VALUES
 (1, 'CAIXA PAPELÃO 20 KG', 0.6, 0, 0, 1, 0, 1),
 (2, 'CAIXA PAPELÃO COM SACO PLÁSTICO', 0.7, 1, 0.1, 1, 1, 1),
 (3, 'SEM EMBALAGEM (GANCHEIRA)', 0, 0, 0, 1, 0, 0);

-- Box tare = packaging peso + pieces x tara_embalagem_peca (e.g. product 1001 with 10 pieces: 0.7 kg).
-- 1002 is recorded with its standard weight 20 kg (net 19.5 to 20.5 kg accepted).
-- 1003 uses plastic packaging; 1004 is a carcass on a trolley and hook rack (tipo_classificacao CCO).
INSERT INTO velta_ven.produto (sequencial_produto, codigo_produto, descricao, id_linha, codigo_material, id_embalagem,
                               id_grupo, peso_bruto, peso_liquido, tara_producao, tara_embalagem_peca, dias_validade,
                               calcula_validade_sobre, permite_peso_padrao, tipo_peso_padrao,
                               variacao_peso_padrao_minimo, variacao_peso_padrao_maximo, tipo_classificacao,
                               utiliza_gancheira, tara_gancheira, tara_carretilha) VALUES
 (101, 1001, 'CONTRA FILÉ BOVINO CX 20 KG', 1, 501, 1, 10, 20, 20, 0, 0.01, 90, 'E', 0, NULL, 0, 0, NULL, 0, 0, 0),
 (102, 1002, 'PICANHA BOVINA CX 20 KG PESO PADRÃO', 1, 502, 1, 10, 20, 20, 0, 0.01, 90, 'E', 1, 'V', 0.5, 0.5, NULL, 0, 0, 0),
 (103, 1003, 'COXÃO MOLE BOVINO CX 15 KG VÁCUO', 1, 503, 2, 10, 15, 15, 0, 0.02, 120, 'E', 0, NULL, 0, 0, NULL, 0, 0, 0),
 (104, 1004, 'MEIA CARCAÇA SUÍNA', 2, 504, 3, 20, 45, 45, 0, 0, 30, 'E', 0, NULL, 0, 0, 'CCO', 1, 0, 0),
 (105, 1005, 'FRALDINHA BOVINA EXPORTAÇÃO CX 20 KG', 1, 505, 1, 10, 20, 20, 0, 0.01, 180, 'E', 0, NULL, 0, 0, NULL, 0, 0, 0);

INSERT INTO velta_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
 (101, 14, 'CONTRA FILÉ BOVINO'),
 (102, 14, 'PICANHA BOVINA'),
 (103, 14, 'COXÃO MOLE BOVINO'),
 (104, 14, 'MEIA CARCAÇA SUÍNA'),
 (105, 14, 'FRALDINHA BOVINA'),
 (105, 3, 'BEEF FLANK'),
 (105, 2, 'VACIO');

-- The export order's boxes go to destination 2 (separation lots with sampling).
INSERT INTO velta_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, id_destino_abate) VALUES
 (7001, 1, 900, 2);

-------------------------------------------------------------------------------------------------
-- Label layouts
-------------------------------------------------------------------------------------------------
-- 1: ZPL box label; its data come from the label record's parameters, and its tare from the box's
-- stock row as the station's grid shows it (the product's production tare when it has one), with
-- the gross weight net + tare.
INSERT INTO velta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, tipo, id_idioma,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES
 (1, 'ETIQUETA DE CAIXA ZPL',
'SELECT :NUMERO_CAIXA NUMERO_CAIXA,
       P.CODIGO_PRODUTO CODIGO_PRODUTO,
       P.DESCRICAO DESCRICAO,
       E.RAZAO_SOCIAL RAZAO_SOCIAL,
       E.SIF SIF,
       :CODIGO_FABRICA CODIGO_FABRICA,
       TO_CHAR(:PESO_LIQUIDO, ''FM99990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') PESO_LIQUIDO,
       TO_CHAR(:PESO_LIQUIDO + CASE WHEN NVL(P.TARA_PRODUCAO, 0) <> 0 THEN P.TARA_PRODUCAO ELSE T.TARA_TOTAL END,
               ''FM99990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') PESO_BRUTO,
       TO_CHAR(CASE WHEN NVL(P.TARA_PRODUCAO, 0) <> 0 THEN P.TARA_PRODUCAO ELSE T.TARA_TOTAL END,
               ''FM99990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') TARA,
       TO_CHAR(:DATA_PRODUCAO, ''DD/MM/YYYY'') DATA_PRODUCAO,
       TO_CHAR(:DATA_VALIDADE, ''DD/MM/YYYY'') DATA_VALIDADE,
       TO_CHAR(:ID_TABELA_PCP, ''FM999999990'') ID_TABELA_PCP
  FROM VELTA_VEN.PRODUTO P, VELTA_FIS.EMPRESA E,
       (SELECT NVL(MAX(LE.TARA_TOTAL), 0) TARA_TOTAL
          FROM VELTA_PCP.LOTE_ENTRADA LE
         WHERE LE.NUMERO_CAIXA = :NUMERO_CAIXA) T
 WHERE P.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO
   AND E.CODIGO_EMPRESA = :CODIGO_EMPRESA',
 1, 1, 'ZPL', 14,
'^XA
^CI28
^PW800
^LL560
^FO24,16^A0N,30,30^FD<<RAZAO_SOCIAL>>^FS
^FO24,52^A0N,22,22^FDSIF <<SIF>>   FABRICA <<CODIGO_FABRICA>>^FS
^FO24,88^GB752,2,2^FS
^FO24,104^A0N,34,34^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS
^FO24,156^A0N,28,28^FDPESO LIQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO24,192^A0N,24,24^FDPESO BRUTO: <<PESO_BRUTO>> KG   TARA: <<TARA>> KG^FS
^FO24,228^A0N,24,24^FDPRODUCAO: <<DATA_PRODUCAO>>   VALIDADE: <<DATA_VALIDADE>>^FS
^FO24,264^A0N,24,24^FDOP: <<ID_TABELA_PCP>>^FS
^FO24,310^BY3^BCN,140,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
'^XA
^CI28
^PW1200
^LL840
^FO36,24^A0N,45,45^FD<<RAZAO_SOCIAL>>^FS
^FO36,78^A0N,33,33^FDSIF <<SIF>>   FABRICA <<CODIGO_FABRICA>>^FS
^FO36,132^GB1128,3,3^FS
^FO36,156^A0N,51,51^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS
^FO36,234^A0N,42,42^FDPESO LIQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO36,288^A0N,36,36^FDPESO BRUTO: <<PESO_BRUTO>> KG   TARA: <<TARA>> KG^FS
^FO36,342^A0N,36,36^FDPRODUCAO: <<DATA_PRODUCAO>>   VALIDADE: <<DATA_VALIDADE>>^FS
^FO36,396^A0N,36,36^FDOP: <<ID_TABELA_PCP>>^FS
^FO36,465^BY4^BCN,210,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
'^XA
^CI28
^PW2400
^LL1680
^FO72,48^A0N,90,90^FD<<RAZAO_SOCIAL>>^FS
^FO72,156^A0N,66,66^FDSIF <<SIF>>   FABRICA <<CODIGO_FABRICA>>^FS
^FO72,264^GB2256,6,6^FS
^FO72,312^A0N,102,102^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS
^FO72,468^A0N,84,84^FDPESO LIQUIDO: <<PESO_LIQUIDO>> KG^FS
^FO72,576^A0N,72,72^FDPESO BRUTO: <<PESO_BRUTO>> KG   TARA: <<TARA>> KG^FS
^FO72,684^A0N,72,72^FDPRODUCAO: <<DATA_PRODUCAO>>   VALIDADE: <<DATA_VALIDADE>>^FS
^FO72,792^A0N,72,72^FDOP: <<ID_TABELA_PCP>>^FS
^FO72,930^BY6^BCN,420,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ');

-- 2: ZPL error label of a refused box; its number is the event row's id_producao_automatica.
INSERT INTO velta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, tipo, id_idioma,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES
 (2, 'ETIQUETA DE ERRO ZPL',
'SELECT PA.ID_PRODUCAO_AUTOMATICA NUMERO_CAIXA,
       L.DESCRICAO LINHA,
       TO_CHAR(PA.DATA_CRIACAO, ''DD/MM/YYYY HH24:MI:SS'') DATA_CRIACAO,
       PA.ID_PRE_ETIQUETA ID_PRE_ETIQUETA,
       PA.MENSAGEM_ERRO MENSAGEM_ERRO
  FROM VELTA_PCP.PRODUCAO_AUTOMATICA PA
  LEFT JOIN VELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = PA.ID_LINHA_PRODUCAO
 WHERE PA.ID_PRODUCAO_AUTOMATICA = :NUMERO_CAIXA',
 1, 1, 'ZPL', 14,
'^XA
^CI28
^PW800
^LL400
^FO24,16^A0N,40,40^FDCAIXA RECUSADA^FS
^FO24,66^A0N,24,24^FD<<LINHA>>^FS
^FO24,98^A0N,24,24^FD<<DATA_CRIACAO>>   PRE-ETIQUETA <<ID_PRE_ETIQUETA>>^FS
^FO24,134^FB752,4,4,L^A0N,26,26^FD<<MENSAGEM_ERRO>>^FS
^FO24,260^BY2^BCN,90,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
'^XA
^CI28
^PW1200
^LL600
^FO36,24^A0N,60,60^FDCAIXA RECUSADA^FS
^FO36,99^A0N,36,36^FD<<LINHA>>^FS
^FO36,147^A0N,36,36^FD<<DATA_CRIACAO>>   PRE-ETIQUETA <<ID_PRE_ETIQUETA>>^FS
^FO36,201^FB1128,4,6,L^A0N,39,39^FD<<MENSAGEM_ERRO>>^FS
^FO36,390^BY3^BCN,135,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
'^XA
^CI28
^PW2400
^LL1200
^FO72,48^A0N,120,120^FDCAIXA RECUSADA^FS
^FO72,198^A0N,72,72^FD<<LINHA>>^FS
^FO72,294^A0N,72,72^FD<<DATA_CRIACAO>>   PRE-ETIQUETA <<ID_PRE_ETIQUETA>>^FS
^FO72,402^FB2256,4,12,L^A0N,78,78^FD<<MENSAGEM_ERRO>>^FS
^FO72,780^BY6^BCN,270,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ');

-- 3: record layout (plain text lines) of a recorded box, read from its stock entry by box number.
INSERT INTO velta_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, tipo, id_idioma) VALUES
 (3, 'ETIQUETA DE CAIXA EM REGISTROS',
'SELECT LE.NUMERO_CAIXA NUMERO_CAIXA,
       P.CODIGO_PRODUTO CODIGO_PRODUTO,
       P.DESCRICAO DESCRICAO,
       LE.PESO PESO,
       LE.QUANTIDADE QUANTIDADE,
       LE.DATA_PRODUCAO DATA_PRODUCAO,
       LE.DATA_VALIDADE DATA_VALIDADE
  FROM VELTA_PCP.LOTE_ENTRADA LE
  JOIN VELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO
 WHERE LE.NUMERO_CAIXA = :NUMERO_CAIXA',
 1, 0, 'TXT', 14);

-- Records 1 and 2 are fixed width, 3 and 4 variable.
INSERT INTO velta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
 (31, 3, 1, 1),
 (32, 3, 2, 1),
 (33, 3, 3, 0),
 (34, 3, 4, 0);

-- tipo V: a column of the layout's statement; C: the text itself.
INSERT INTO velta_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho,
                                        conteudo, nome, elimina_espaco_vazio) VALUES
 (311, 31, 1, 'C', NULL, 8, 'PRODUTO', 'Rótulo do produto', 0),
 (312, 31, 2, 'V', '000000000', 10, 'CODIGO_PRODUTO', 'Código do produto', 0),
 (313, 31, 3, 'V', NULL, 40, 'DESCRICAO', 'Descrição do produto', 0),
 (321, 32, 1, 'C', NULL, 8, 'PESO', 'Rótulo do peso', 0),
 (322, 32, 2, 'V', '99990D000', 10, 'PESO', 'Peso líquido', 0),
 (323, 32, 3, 'C', NULL, 4, 'KG', 'Unidade', 0),
 (324, 32, 4, 'C', NULL, 7, 'PEÇAS', 'Rótulo das peças', 0),
 (325, 32, 5, 'V', '990', 4, 'QUANTIDADE', 'Peças', 1),
 (331, 33, 1, 'C', NULL, NULL, 'PRODUÇÃO ', 'Rótulo da produção', 0),
 (332, 33, 2, 'V', 'DD/MM/YYYY', NULL, 'DATA_PRODUCAO', 'Data de produção', 0),
 (333, 33, 3, 'C', NULL, NULL, ' VALIDADE ', 'Rótulo da validade', 0),
 (334, 33, 4, 'V', 'DD/MM/YYYY', NULL, 'DATA_VALIDADE', 'Data de validade', 0),
 (341, 34, 1, 'C', NULL, NULL, 'CAIXA ', 'Rótulo da caixa', 0),
 (342, 34, 2, 'V', NULL, NULL, 'NUMERO_CAIXA', 'Número da caixa', 0);

-------------------------------------------------------------------------------------------------
-- Slaughter destinations and parameters
-------------------------------------------------------------------------------------------------
-- 2: lots of up to 200 kg (10 boxes of 20 kg), a pause of more than about one hour opens a new lot;
-- samples: first box, last box and 2 random boxes per lot.
INSERT INTO velta_pec.destino_abate (id_destino_abate, descricao, mercado_interno, tipo_destino, modelo_rastreabilidade,
                                     utiliza_controle_peca, data_producao_data_abate, utiliza_separacao_lote,
                                     qtde_maxima_kg_lote, tempo_parada_lote, coleta_primeira_caixa_lote,
                                     coleta_ultima_caixa_lote, utiliza_coleta_lote, coleta_aleatoria_caixa_lote,
                                     qtde_caixa_coleta_lote, controle_lote_por_op) VALUES
 (1, 'MERCADO INTERNO', 1, 'D', 'N', 0, 0, 0, NULL, NULL, 0, 0, 0, 0, 0, 0),
 (2, 'EXPORTAÇÃO - LOTES COM AMOSTRAGEM', 0, 'E', 'S', 0, 0, 1, 200, 0.0417, 1, 1, 1, 1, 2, 0);

INSERT INTO velta_pec.parametros (codigo_empresa, habilitado_ue) VALUES (1, 0), (2, 0);

-------------------------------------------------------------------------------------------------
-- Production lines, processes, company parameters
-------------------------------------------------------------------------------------------------
INSERT INTO velta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, utiliza_esteira_automatizada,
                                      fornecedor_esteira_automat, host_automatizacao, port_automatizacao,
                                      timeout_pesagem, tipo_processo, codigo_almoxarifado_producao, codigo_fabrica,
                                      desativar_controle_pc_produz, imprime_etiqueta_erro, id_layout_pre_etq_erro,
                                      permite_selecionar_op, informar_qtde_pecas, possui_etapas_producao,
                                      identifica_produto_produzir, permite_alt_dt_impres_sd_prd) VALUES
 (1, 1, 'LINHA 01 - LEITOR SERIAL E BALANÇA SERIAL', 1, 1, NULL, NULL, NULL, 3000, 'D', 10, 12, 0, 1, 2, 0, 0, 0, 0, 0),
 (2, 2, 'LINHA 02 - LEITOR SERIAL E BALANÇA DE REDE', 1, 1, NULL, NULL, NULL, 3000, 'D', 10, 7, 0, 1, 2, 0, 0, 0, 0, 0),
 (3, 1, 'LINHA 03 - APLIPACK', 1, 1, 'Aplipack', '127.0.0.1', 9201, 3000, 'D', 10, 12, 0, 1, 2, 0, 0, 0, 0, 0),
 (4, 1, 'LINHA 04 - TORFRESMA', 1, 1, 'Torfresma', '127.0.0.1', 9202, 3000, 'D', 10, 12, 0, 0, 2, 0, 0, 0, 0, 0),
 (5, 1, 'LINHA 05 - ASUAN', 1, 1, 'Asuan', NULL, NULL, 3000, 'D', 20, 12, 0, 0, 2, 0, 0, 0, 0, 0),
 (6, 1, 'LINHA 06 - DESATIVADA', 0, 1, NULL, NULL, NULL, 3000, 'D', 10, 12, 0, 1, 2, 0, 0, 0, 0, 0);

INSERT INTO velta_pcp.usuario_linha_producao (usuario, id_linha_producao) VALUES
 ('OPERADOR', 1), ('OPERADOR', 2), ('OPERADOR', 3), ('OPERADOR', 4), ('OPERADOR', 5), ('OPERADOR', 6);

INSERT INTO velta_pcp.processo (id_processo, descricao_processo) VALUES
 (1, 'DESOSSA'),
 (2, 'EMBALAGEM');

-- Every line weighs its output manually in process 2 (the process the station offers).
INSERT INTO velta_pcp.linha_producao_processo (id_linha_producao, id_processo, sequencia, pesagem_entrada,
                                               pesagem_saida, agrupar, codigo_almoxarifado) VALUES
 (1, 1, 1, 'A', 'A', 'DESOSSA', 10), (1, 2, 2, 'A', 'M', 'EMBALAGEM', 10),
 (2, 1, 1, 'A', 'A', 'DESOSSA', 10), (2, 2, 2, 'A', 'M', 'EMBALAGEM', 10),
 (3, 1, 1, 'A', 'A', 'DESOSSA', 10), (3, 2, 2, 'A', 'M', 'EMBALAGEM', 10),
 (4, 1, 1, 'A', 'A', 'DESOSSA', 10), (4, 2, 2, 'A', 'M', 'EMBALAGEM', 10),
 (5, 2, 1, 'A', 'M', 'EMBALAGEM', 20),
 (6, 2, 1, 'A', 'M', 'EMBALAGEM', 10);

INSERT INTO velta_pcp.parametros (codigo_empresa, id_tabela_pcp, hora_inicio_dia, producao, reprocessamento,
                                  reclassificacao, tara_carretilha, tara_gancheira, informar_layout_reprocesso,
                                  utiliza_controle_producao) VALUES
 (1, NULL, NULL, 1, 3, 4, 2.0, 1.5, 0, 0),
 (2, NULL, NULL, 1, 3, 4, 2.0, 1.5, 0, 0);

-- Company 1: eight digits and the factory code (00000045012); company 2: eight digits.
INSERT INTO velta_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES
 (1, '00000000', 1),
 (2, NULL, 0);

INSERT INTO velta_pcp.turno (id_turno, descricao, hora_inicio, hora_fim) VALUES
 (1, '1º TURNO', '05:00', '14:00'),
 (2, '2º TURNO', '14:00', '23:00');

-------------------------------------------------------------------------------------------------
-- Terminal and scale parameters of the workstation ESTACAO01
-------------------------------------------------------------------------------------------------
INSERT INTO velta_pcp.balanca (id_balanca, descricao_balanca, nome_modelo_balanca, rotina, forma_envio_peso,
                               posicao_inicio_seq_pesagem, tamanho_seq_pesagem) VALUES
 (1, 'BALANÇA SERIAL STX/ETX', 'GENERICA SERIAL', 'G', 0, 0, 0),
 (2, 'BALANÇA DE REDE TCP', 'GENERICA TCP', 'G', 0, 0, 0);

-- Company 1: reader COM1, serial scale COM2, labels to the printer at 127.0.0.1:9100 (the virtual label printer) at 203 dpi, the Asuan PLC tags.
-- Company 2: reader COM1, network scale (item below), labels to the same printer at 300 dpi.
INSERT INTO velta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca, armazena_buffer, porta,
        sleep, caracter_estab, caracter_zerada, utiliza_estabilizacao_balanca, utiliza_estabilizacao_balancao,
        tamanho_string, numero_decimais, casas_decimais_arredonda_peso, inicio_string, fim_string, posicoes_peso,
        posicoes_estab, quantidade_verificacao_peso, variacao_verificacao_peso, intervalo_peso, bits_segundos,
        bits_dados, bits_parada, paridade, controle_fluxo, porta_leitor, tipo_leitor, string_fim_leitor,
        bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor,
        enviar_feedback_leitor_serial, ativa_leitor_2, utiliza_leitor_ph, usa_spool_impressao_etiqueta,
        terminal_sem_porta_serial, utiliza_rfid, terminal_dif, trocar_prod_balanca_zerada,
        equip_clas_confirmacao_auto, porta_impressora_1, resolucao_impressora_zebra, plc_comunicacao,
        plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1) VALUES
 (1, 1, 'ESTACAO01', 'GENERICA SERIAL', 0, 'COM2',
        20, 'E', 'Z', 1, 0,
        7, 3, 3, 2, 3, 2,
        1, 3, 0, 0, 9600,
        8, 1, 'Nenhum', 'Nenhum', 'COM1', 'SERIAL', char(13),
        9600, 8, 1, 'Nenhum', 'Nenhum',
        0, 0, 0, 0,
        0, 0, 0, 0,
        0, 'tcp://127.0.0.1:9100', '1', 'OPC',
        '127.0.0.1:9204', 'LINHA05.DTR', 'LINHA05.BALANCA', 'LINHA05.DSR'),
 (2, 2, 'ESTACAO01', 'GENERICA TCP', 0, NULL,
        20, 'E', 'Z', 1, 0,
        7, 3, 3, 2, 3, 2,
        1, 3, 0, 0, 9600,
        8, 1, 'Nenhum', 'Nenhum', 'COM1', 'SERIAL', char(13),
        9600, 8, 1, 'Nenhum', 'Nenhum',
        0, 0, 0, 0,
        0, 0, 0, 0,
        0, 'tcp://127.0.0.1:9100', '2', NULL,
        NULL, NULL, NULL, NULL);

-- Default scale items; frame settings not given here come from the terminal row.
INSERT INTO velta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao,
                                              comunicacao, porta, ip, ip_porta, detectar_porta_serial,
                                              protocolo_captura_peso, tamanho_buffer) VALUES
 (1, 1, 1, 1, 'S', 'COM2', NULL, NULL, 0, 0, 8),
 (2, 2, 2, 1, 'I', NULL, '127.0.0.1', 9203, 0, 0, 8);

-------------------------------------------------------------------------------------------------
-- Today's production orders and items (process 2, the lines' manual output weighing)
-------------------------------------------------------------------------------------------------
INSERT INTO velta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, situacao,
                                  data_programacao, prioridade_producao, operacao, origem, id_ordem_venda, id_turno)
SELECT o.id, o.empresa, o.linha, o.descricao, 'A', r.hoje, o.prioridade, 'P', 'P', o.ordem_venda, NULL
  FROM relogio_demo r,
       (SELECT 2001 AS id, 1 AS empresa, 1 AS linha, 'LINHA 01 - CONTRA FILÉ E PICANHA' AS descricao,
               1 AS prioridade, CAST(NULL AS NUMBER) AS ordem_venda
        UNION ALL SELECT 2002, 2, 2, 'LINHA 02 - COXÃO MOLE', 1, NULL
        UNION ALL SELECT 2003, 1, 3, 'LINHA 03 - CONTRA FILÉ E COXÃO MOLE', 1, NULL
        UNION ALL SELECT 2004, 1, 4, 'LINHA 04 - PICANHA', 1, NULL
        UNION ALL SELECT 2005, 1, 5, 'LINHA 05 - MEIA CARCAÇA', 1, NULL
        UNION ALL SELECT 2006, 1, 1, 'LINHA 01 - FRALDINHA EXPORTAÇÃO', 2, 7001) o;

-- Units: U boxes, P kilograms. Weight limits 0: 0.7 / 1.7 times the product's gross weight.
INSERT INTO velta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       tipo_unidade_medida, quantidade_produzir, quantidade_produzida, tolerancia,
                                       id_processo, prioridade_producao, dias_validade, dias_congelamento,
                                       qtd_minima_pecas, qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso,
                                       fator_rastreabilidade_desossa, id_layout_exp, id_ordem_venda,
                                       exige_etiqueta_interna) VALUES
 (3001, 2001, 101, 'A', 'U', 100, 0, 0, 2, 1, NULL, 0, 0, 30, 0, 0, 1, NULL, NULL, 0),
 (3002, 2001, 102, 'A', 'P', 500, 0, 0, 2, 2, NULL, 0, 0, 30, 0, 0, 1, 1, NULL, 0),
 (3003, 2002, 103, 'A', 'U', 50, 0, 0, 2, 1, NULL, 0, 0, 30, 12, 17, 1, NULL, NULL, 0),
 (3004, 2003, 101, 'A', 'P', 1000, 0, 0, 2, 1, NULL, 0, 0, 30, 0, 0, 1, NULL, NULL, 0),
 (3005, 2003, 103, 'A', 'U', 40, 0, 0, 2, 2, NULL, 0, 0, 30, 12, 17, 1, NULL, NULL, 0),
 (3006, 2004, 102, 'A', 'U', 100, 0, 0, 2, 1, NULL, 0, 0, 30, 0, 0, 1, NULL, NULL, 0),
 (3007, 2005, 104, 'A', 'U', 60, 0, 0, 2, 1, NULL, 0, 1, 2, 0, 0, 1, NULL, NULL, 0),
 (3008, 2006, 105, 'A', 'U', 50, 1, 0, 2, 1, NULL, 0, 0, 30, 0, 0, 1, NULL, 7001, 0);

-------------------------------------------------------------------------------------------------
-- Pre-labels, today's first separation lot and event rows
-------------------------------------------------------------------------------------------------
-- Lot 1 of product 1005: box 1 is a sample box not yet collected (refused until collected),
-- box 2 was recorded (stock entry 1, box number 00000001012).
INSERT INTO velta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
                                      peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT 1, 1, r.hoje, 105, 1, 200, 40.3, 4, 'A' FROM relogio_demo r;

INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp,
                                    pecas, peso_liquido, tara, data_criacao, id_lote_separacao, sequencia_etiqueta,
                                    ultima_etiqueta_lote, amostra, amostra_automatica, data_separacao_amostra,
                                    user_separacao_amostra, data_coleta_amostra)
SELECT 100001, 'PE00001', 1, 105, 2006, 10, 20.2, 0.7, max(r.hoje, r.agora - 0.002), 1, 1, 0, 'S', 1,
       max(r.hoje, r.agora - 0.002), 'OPERADOR', CAST(NULL AS DATE) FROM relogio_demo r
UNION ALL
SELECT 100002, 'PE00002', 1, 105, 2006, 10, 20.1, 0.7, max(r.hoje, r.agora - 0.001), 1, 2, 0, 'N', 0,
       NULL, NULL, NULL FROM relogio_demo r;

-- Pre-labels ready to be weighed (printed now): serial, id_alfa, line, product, order, pieces.
INSERT INTO velta_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp,
                                    pecas, data_criacao, amostra, amostra_automatica)
SELECT p.serial, p.alfa, p.linha, p.produto, p.ordem, p.pecas, r.agora, 'N', 0
  FROM relogio_demo r,
       (SELECT 100003 AS serial, 'PE00003' AS alfa, 1 AS linha, 101 AS produto, 2001 AS ordem, 10 AS pecas
        UNION ALL SELECT 100004, 'PE00004', 1, 101, 2001, 10
        UNION ALL SELECT 100005, 'PE00005', 1, 101, 2001, 12
        UNION ALL SELECT 100006, 'PE00006', 1, 102, 2001, 8
        UNION ALL SELECT 100007, 'PE00007', 1, 102, 2001, 8
        UNION ALL SELECT 100008, 'PE00008', 2, 103, 2002, 6
        UNION ALL SELECT 100009, 'PE00009', 2, 103, 2002, 6
        UNION ALL SELECT 100010, 'PE00010', 2, 103, 2002, 6
        UNION ALL SELECT 100011, 'PE00011', 3, 101, 2003, 10
        UNION ALL SELECT 100012, 'PE00012', 3, 101, 2003, 10
        UNION ALL SELECT 100013, 'PE00013', 3, 101, 2003, 10
        UNION ALL SELECT 100014, 'PE00014', 3, 103, 2003, 6
        UNION ALL SELECT 100015, 'PE00015', 4, 102, 2004, 8
        UNION ALL SELECT 100016, 'PE00016', 4, 102, 2004, 8
        UNION ALL SELECT 100017, 'PE00017', 4, 102, 2004, 8
        UNION ALL SELECT 100018, 'PE00018', 5, 104, 2005, 1
        UNION ALL SELECT 100019, 'PE00019', 5, 104, 2005, 1
        UNION ALL SELECT 100020, 'PE00020', 5, 104, 2005, 2
        UNION ALL SELECT 100021, 'PE00021', 1, 105, 2006, 10
        UNION ALL SELECT 100022, 'PE00022', 1, 105, 2006, 10
        UNION ALL SELECT 100023, 'PE00023', 1, 105, 2006, 10
        UNION ALL SELECT 100024, 'PE00024', 6, 101, NULL, 10) p;  -- inactive line: refused

-- The recorded box of pre-label 100002: 20.1 kg net, 10 pieces, tare 0.6 + 10 x 0.01.
INSERT INTO velta_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tara_total,
                                    tara_embalagem, tara_caixa, quantidade, tipo_movimento, especie_movimento,
                                    tipo_embalagem, data_validade, data_etiqueta, data_impressa, data_abate, estorno,
                                    segunda_via, reprocessamento, reimpressao, producao, liberado,
                                    codigo_almoxarifado, usuario_criacao, id_idioma, sexo, origem, nome_terminal,
                                    id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_linha_producao,
                                    id_ordem_venda, id_processo, codigo_sif, utiliza_processo_producao,
                                    peso_recipiente, qtde_vara, tara_total_vara, peso_padrao_real)
SELECT 1, '00000001012', r.hoje, 105, 20.1, 0.7,
       0.1, 0.6, 10, 1, 'PRD',
       '1', r.hoje + 180, max(r.hoje, r.agora - 0.001), r.hoje, r.hoje, 0,
       0, 0, 0, 1, 0,
       10, 'OPERADOR', 14, NULL, 'P', 'ESTACAO01',
       2006, 3008, NULL, 1,
       7001, 2, 1234, 0,
       0, 0, 0, NULL
  FROM relogio_demo r;

-- Event rows: the sample box, the recorded box, and a reader code of the wrong length.
INSERT INTO velta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                           id_lote_entrada, id_tabela_pcp, data_producao, data_criacao,
                                           usuario_criacao, string_plc, mensagem_erro, origem_automatica)
SELECT 1, 1, 100001, NULL, 2006, r.hoje, max(r.hoje, r.agora - 0.002), 'OPERADOR',
       '0000010050000100001R1010%20900g', 'ERROR_0020: Caixa selecionada para amostra.', 1
  FROM relogio_demo r
UNION ALL
SELECT 2, 1, 100002, 1, 2006, r.hoje, max(r.hoje, r.agora - 0.001), 'OPERADOR',
       '0000010050000100002R1010%20800g', 'Gerado Lote Entrada', 1
  FROM relogio_demo r
UNION ALL
SELECT 3, 1, NULL, NULL, NULL, NULL, r.agora, 'OPERADOR',
       '00000000000000000000000000000g',
       'ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 00000100500001000', 1
  FROM relogio_demo r;

-------------------------------------------------------------------------------------------------
-- Sequences: each one continues after the highest number the demo rows use.
-------------------------------------------------------------------------------------------------
UPDATE velta_pcp.velta_sequence
   SET last_value = (SELECT coalesce(max(id_producao_automatica), 0) FROM velta_pcp.producao_automatica)
 WHERE sequence_name = 'SQ_PRODUCAO_AUTOMATICA';
UPDATE velta_pcp.velta_sequence
   SET last_value = (SELECT coalesce(max(id_lote_entrada), 0) FROM velta_pcp.lote_entrada)
 WHERE sequence_name = 'SQ_LOTE_ENTRADA';
UPDATE velta_pcp.velta_sequence
   SET last_value = (SELECT coalesce(max(id_lote_separacao), 0) FROM velta_pcp.lote_separacao)
 WHERE sequence_name = 'SQ_LOTE_SEPARACAO';
UPDATE velta_pcp.velta_sequence
   SET last_value = (SELECT coalesce(max(id_pre_etiqueta), 0) FROM velta_pcp.pre_etiqueta)
 WHERE sequence_name = 'SQ_PRE_ETIQUETA';
-- Box numbers are eight digits of the sequence, optionally followed by the factory code.
UPDATE velta_pcp.velta_sequence
   SET last_value = (SELECT coalesce(max(CAST(substr(numero_caixa, 1, 8) AS INTEGER)), 0) FROM velta_pcp.lote_entrada)
 WHERE sequence_name = 'SQ_NUMERO_CAIXA';

DROP TABLE temp.relogio_demo;
