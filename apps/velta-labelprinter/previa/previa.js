#!/usr/bin/env node
// PNG previews of ZPL labels for the virtual label printer, drawn by zpl-renderer-js at 8 dots/mm
// (203 dpi). The printer starts it once and feeds it one request a line on standard input:
//
//   {"id": 7, "zpl": "<the label's bytes in base64>", "saida": "/folder/etiqueta_000007.png"}
//
// and reads one answer a line on standard output, each starting with "@previa " so that anything
// else the renderer may print is not taken for an answer:
//
//   @previa {"id": 7, "largura": 800, "altura": 560}      the PNG was written
//   @previa {"id": 7, "erro": "No labels parsed"}         it was not
//
// The size comes from the label's ^PW (width) and ^LL (length) in dots; without them the
// renderer's default (4 x 8 inches) is used. Requests are answered in order of arrival. It can
// also draw one file: node previa.js LABEL.zpl OUT.png
"use strict";

const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { isUtf8 } = require("buffer");

const PONTOS_POR_MM = 8;
const PREFIXO = "@previa ";

// The last value of a ZPL command with a numeric argument (^PW812 -> 812), or undefined.
function valorComando(zpl, comando) {
    const re = new RegExp("\\^" + comando + "\\s*(\\d+)", "gi");
    let valor;
    for (let m; (m = re.exec(zpl)) !== null;)
        valor = Number(m[1]);
    return valor > 0 ? valor : undefined;
}

// The station sends UTF-8 (^CI28); older layouts may hold Latin-1 bytes.
function textoDe(bytes) {
    return isUtf8(bytes) ? bytes.toString("utf8") : bytes.toString("latin1");
}

let apiPronta = null;
function api() {
    if (!apiPronta)
        apiPronta = require("zpl-renderer-js").ready.then((r) => r.api);
    return apiPronta;
}

// Draws one label into `saida` (written under a temporary name first, so that a reader of the
// folder never sees half a file); returns its size in pixels.
async function desenhar(bytes, saida) {
    const zpl = textoDe(bytes);
    const largura = valorComando(zpl, "PW");
    const altura = valorComando(zpl, "LL");
    const png = Buffer.from(
        await (await api()).zplToBase64Async(zpl, largura && largura / PONTOS_POR_MM, altura && altura / PONTOS_POR_MM,
                                             PONTOS_POR_MM),
        "base64");
    if (png.length < 24 || png.toString("latin1", 1, 4) !== "PNG")
        throw new Error("o renderizador não devolveu um PNG");
    const temporario = path.join(path.dirname(saida), "." + path.basename(saida) + ".tmp");
    fs.writeFileSync(temporario, png);
    fs.renameSync(temporario, saida);
    return { largura: png.readUInt32BE(16), altura: png.readUInt32BE(20) };
}

function responder(resposta) {
    process.stdout.write(PREFIXO + JSON.stringify(resposta) + "\n");
}

async function atender(linha) {
    let id = null;
    try {
        const pedido = JSON.parse(linha);
        id = pedido.id;
        responder({ id, ...(await desenhar(Buffer.from(pedido.zpl, "base64"), pedido.saida)) });
    } catch (e) {
        responder({ id, erro: String((e && e.message) || e) });
    }
}

async function principal() {
    const args = process.argv.slice(2);
    if (args.length === 2) {
        const { largura, altura } = await desenhar(fs.readFileSync(args[0]), args[1]);
        console.log(`${args[1]}: ${largura} x ${altura}`);
        return;
    }
    if (args.length !== 0) {
        console.error("uso: node previa.js [ETIQUETA.zpl SAIDA.png]");
        process.exit(2);
    }
    api().catch(() => {});  // loads the renderer while the first label is on its way
    let fila = Promise.resolve();
    const entrada = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
    entrada.on("line", (linha) => {
        if (linha.trim() !== "")
            fila = fila.then(() => atender(linha));
    });
    entrada.on("close", () => fila.then(() => process.exit(0)));
}

principal().catch((e) => {
    console.error(String((e && e.message) || e));
    process.exit(1);
});
