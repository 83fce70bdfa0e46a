-- Prepares a demo plant for turno_linha04_torfresma.txt: ten more pre-labels of line 4 and an order
-- item of ten boxes, so that the shift completes it. Run on the plant's velta_pcp file:
--   sqlite3 PLANTA/velta_pcp.db < turno_linha04.sql
INSERT INTO pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, pecas,
                          data_criacao, amostra, amostra_automatica)
WITH RECURSIVE n(i) AS (SELECT 100101 UNION ALL SELECT i + 1 FROM n WHERE i < 100110)
SELECT i, 'PT' || substr('00000' || (i - 100100), -5), 4, 102, 2004, 8, julianday('now', 'localtime') - 2415018.5, 'N', 0
  FROM n;
UPDATE item_tabela_pcp SET quantidade_produzir = 10 WHERE id_item_tabela_pcp = 3006;
UPDATE velta_sequence SET last_value = (SELECT max(id_pre_etiqueta) FROM pre_etiqueta)
 WHERE sequence_name = 'SQ_PRE_ETIQUETA';
