-- Schema velta_mat: materials and stock movement types of the ERP stand-in.
-- Runs on a connection where all six ERP schemas are attached.

CREATE TABLE velta_mat.velta_sequence (
    sequence_name TEXT PRIMARY KEY COLLATE NOCASE,
    last_value    INTEGER NOT NULL DEFAULT 0,
    increment_by  INTEGER NOT NULL DEFAULT 1
);

-- Material of a product (velta_ven.produto.codigo_material): its default label layout and its
-- stock warehouse.
CREATE TABLE velta_mat.material (
    codigo_material     NUMBER NOT NULL,
    descricao           VARCHAR2(100),
    id_layout_exp       NUMBER,   -- box label layout (velta_ven.layout_exp) when the order item names none
    codigo_almoxarifado NUMBER,   -- stock warehouse of the material
    PRIMARY KEY (codigo_material)
);

-- Stock movement types; codigo_especie is the movement species of the stock entry (PRD, REP, RCL).
CREATE TABLE velta_mat.tipo_movimentacao (
    codigo_tipo_movimentacao NUMBER NOT NULL,
    descricao                VARCHAR2(60),
    codigo_especie           VARCHAR2(5),
    PRIMARY KEY (codigo_tipo_movimentacao)
);
