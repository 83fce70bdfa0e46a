#!/usr/bin/env node
// PLC simulator of an Asuan line: an OPC UA server with the station's handshake tags and the 32
// data tags, playing the PLC. By default it offers security None and anonymous access only; it can
// require a security policy and mode and a user. When the station writes DSR = 1 (ready),
// the next capture record goes into the data tags as character codes (unused tags hold no value)
// and DTR is set to 1; the station's write DTR = 0 clears it. Every step is printed on stdout.
//
//   node plcsim.js --port 9204 --records caixas.txt
//   node plcsim.js --port 9204 --record 0000000120000000041RA1%5230g --record ...
//
// Options:
//   --port N          TCP port (default 9204); --host H  address to listen on (default 127.0.0.1)
//   --records FILE    capture records, one a line (blank lines and lines starting with # skipped)
//   --record TEXT     one capture record (may repeat; after those of --records)
//   --prefix P        tag names P.DSR, P.DTR and P.BALANCA[0..31] (default LINHA05, as the demo plant)
//   --dsr / --dtr / --data NAME   each tag name on its own
//   --delay MS        pause between DSR = 1 and the record appearing (default 0)
//   --repeat          start over with the first record when all were given
//   --politica LIST   security policies offered: None, Basic256Sha256, Aes128_Sha256_RsaOaep
//                     (comma-separated; default None)
//   --modo LIST       security modes offered: None, Sign, SignAndEncrypt (default None; None goes
//                     with policy None only)
//   --usuario U:S     accept user U with password S (may repeat)
//   --sem-anonimo     refuse anonymous sessions
//   --pki DIR         the server's certificate folder (default ~/.config/velta-plcsim/PKI)
//   --exportar-certificado FILE   copy the server's certificate (PEM) to FILE, to be trusted
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const {
    OPCUAServer, Variant, DataType, StatusCodes, SecurityPolicy, MessageSecurityMode, OPCUACertificateManager,
} = require("node-opcua");

const QUANTIDADE_DADOS = 32;

function lerOpcoes(argv) {
    const o = {
        port: 9204, host: "127.0.0.1", records: [], prefix: "LINHA05", delay: 0, repeat: false,
        politicas: ["None"], modos: ["None"], usuarios: {}, anonimo: true, pki: null, exportar: null,
    };
    const lista = (texto) => texto.split(",").map((x) => x.trim()).filter((x) => x);
    const exigir = (i) => {
        if (i + 1 >= argv.length) throw new Error(`falta o valor de ${argv[i]}`);
        return argv[i + 1];
    };
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i];
        switch (a) {
        case "--port": o.port = Number(exigir(i)); i++; break;
        case "--host": o.host = exigir(i); i++; break;
        case "--records": {
            const texto = fs.readFileSync(exigir(i), "latin1");
            i++;
            for (const linha of texto.split(/\r?\n/)) {
                const r = linha.trim();
                if (r && !r.startsWith("#")) o.records.push(r);
            }
            break;
        }
        case "--record": o.records.push(exigir(i)); i++; break;
        case "--prefix": o.prefix = exigir(i); i++; break;
        case "--dsr": o.dsr = exigir(i); i++; break;
        case "--dtr": o.dtr = exigir(i); i++; break;
        case "--data": o.data = exigir(i); i++; break;
        case "--delay": o.delay = Number(exigir(i)); i++; break;
        case "--repeat": o.repeat = true; break;
        case "--politica": o.politicas = lista(exigir(i)); i++; break;
        case "--modo": o.modos = lista(exigir(i)); i++; break;
        case "--usuario": {
            const par = exigir(i);
            i++;
            const dois = par.indexOf(":");
            if (dois <= 0) throw new Error("--usuario pede USUARIO:SENHA");
            o.usuarios[par.slice(0, dois)] = par.slice(dois + 1);
            break;
        }
        case "--sem-anonimo": o.anonimo = false; break;
        case "--pki": o.pki = exigir(i); i++; break;
        case "--exportar-certificado": o.exportar = exigir(i); i++; break;
        case "--help": case "-h":
            console.log(fs.readFileSync(__filename, "utf8").split("\n").slice(1, 20).join("\n"));
            process.exit(0);
            break;
        default: throw new Error(`opção desconhecida: ${a}`);
        }
    }
    if (!Number.isInteger(o.port) || o.port <= 0 || o.port > 65535) throw new Error("porta inválida");
    for (const p of o.politicas)
        if (!["None", "Basic256Sha256", "Aes128_Sha256_RsaOaep"].includes(p)) throw new Error(`política desconhecida: ${p}`);
    for (const m of o.modos)
        if (!["None", "Sign", "SignAndEncrypt"].includes(m)) throw new Error(`modo desconhecido: ${m}`);
    if (!o.anonimo && Object.keys(o.usuarios).length === 0) throw new Error("--sem-anonimo pede --usuario");
    o.dsr = o.dsr || `${o.prefix}.DSR`;
    o.dtr = o.dtr || `${o.prefix}.DTR`;
    o.data = o.data || `${o.prefix}.BALANCA`;
    return o;
}

function log(texto) {
    console.log(`[plcsim] ${texto}`);
}

// The PLC's side of the handshake, without the server: what the tags hold and what a write does.
class PLC {
    constructor(registros, opcoes) {
        this.registros = registros;
        this.opcoes = opcoes;
        this.proximo = 0;
        this.dsr = false;
        this.dtr = false;
        this.dados = new Array(QUANTIDADE_DADOS).fill(null);
        this.pendente = null;
    }

    escreverDSR(valor) {
        this.dsr = valor;
        log(`DSR = ${valor ? 1 : 0}`);
        if (!valor || this.dtr || this.pendente) return;
        if (this.proximo >= this.registros.length) {
            if (!this.opcoes.repeat || this.registros.length === 0) {
                log("sem mais registros");
                return;
            }
            this.proximo = 0;
        }
        const registro = this.registros[this.proximo++];
        const publicar = () => {
            this.pendente = null;
            this.publicar(registro, this.proximo);
        };
        if (this.opcoes.delay > 0) this.pendente = setTimeout(publicar, this.opcoes.delay);
        else publicar();
    }

    publicar(registro, numero) {
        if (registro.length > QUANTIDADE_DADOS)
            log(`registro ${numero} com ${registro.length} caracteres: só os ${QUANTIDADE_DADOS} primeiros cabem`);
        for (let i = 0; i < QUANTIDADE_DADOS; i++)
            this.dados[i] = i < registro.length ? registro.charCodeAt(i) & 0xFF : null;
        this.dtr = true;
        log(`DTR = 1 registro ${numero}: ${registro.slice(0, QUANTIDADE_DADOS)}`);
    }

    escreverDTR(valor) {
        this.dtr = valor;
        log(`DTR = ${valor ? 1 : 0} (escrito pela estação)`);
    }

    parar() {
        if (this.pendente) clearTimeout(this.pendente);
    }
}

function booleano(variant) {
    const v = variant.value;
    if (typeof v === "boolean") return v;
    if (typeof v === "number") return v !== 0;
    if (typeof v === "string") return v.trim() === "1" || v.trim().toLowerCase() === "true";
    return null;
}

async function main() {
    let opcoes;
    try {
        opcoes = lerOpcoes(process.argv.slice(2));
    } catch (e) {
        console.error(`velta-plcsim: ${e.message}`);
        process.exit(2);
    }
    const plc = new PLC(opcoes.records, opcoes);

    // The server's own certificate lives in the user's folder; it is made on the first start.
    // Client certificates are accepted without a trust list: the simulator is a test peer.
    const pki = opcoes.pki || path.join(os.homedir(), ".config", "velta-plcsim", "PKI");
    const serverCertificateManager = new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true });
    const usuarios = opcoes.usuarios;
    const server = new OPCUAServer({
        port: opcoes.port,
        host: opcoes.host,
        securityPolicies: opcoes.politicas.map((p) => SecurityPolicy[p]),
        securityModes: opcoes.modos.map((m) => MessageSecurityMode[m]),
        allowAnonymous: opcoes.anonimo,
        userManager: {
            isValidUser: (usuario, senha) => {
                const ok = Object.prototype.hasOwnProperty.call(usuarios, usuario) && usuarios[usuario] === senha;
                log(`usuário ${usuario} ${ok ? "aceito" : "recusado"}`);
                return ok;
            },
        },
        serverCertificateManager,
        buildInfo: { productName: "velta-plcsim", buildNumber: "1" },
    });
    await server.initialize();
    if (opcoes.exportar) fs.copyFileSync(server.certificateFile, opcoes.exportar);

    const espaco = server.engine.addressSpace;
    const ns = espaco.getOwnNamespace();
    const pasta = ns.addFolder(espaco.rootFolder.objects, { browseName: opcoes.prefix });

    const tagBooleana = (nome, ler, escrever) => ns.addVariable({
        componentOf: pasta,
        browseName: nome,
        nodeId: `s=${nome}`,
        dataType: "Boolean",
        minimumSamplingInterval: 100,
        value: {
            get: () => new Variant({ dataType: DataType.Boolean, value: ler() }),
            set: (variant) => {
                const b = booleano(variant);
                if (b === null) return StatusCodes.BadTypeMismatch;
                escrever(b);
                return StatusCodes.Good;
            },
        },
    });
    tagBooleana(opcoes.dsr, () => plc.dsr, (b) => plc.escreverDSR(b));
    tagBooleana(opcoes.dtr, () => plc.dtr, (b) => plc.escreverDTR(b));
    for (let i = 0; i < QUANTIDADE_DADOS; i++) {
        ns.addVariable({
            componentOf: pasta,
            browseName: `${opcoes.data}[${i}]`,
            nodeId: `s=${opcoes.data}[${i}]`,
            dataType: "Int16",
            minimumSamplingInterval: 100,
            value: {
                get: () => plc.dados[i] === null
                    ? new Variant({ dataType: DataType.Null })
                    : new Variant({ dataType: DataType.Int16, value: plc.dados[i] }),
            },
        });
    }

    await server.start();
    log(`${opcoes.records.length} registro(s); tags ${opcoes.dsr}, ${opcoes.dtr}, ${opcoes.data}[0..${QUANTIDADE_DADOS - 1}] em ns=${ns.index}`);
    log(`segurança: ${opcoes.politicas.join(",")} / ${opcoes.modos.join(",")}; anônimo ${opcoes.anonimo ? "sim" : "não"}; usuários: ${Object.keys(usuarios).join(",") || "nenhum"}`);
    log(`escutando opc.tcp://${opcoes.host}:${opcoes.port}`);

    let saindo = false;
    const sair = async () => {
        if (saindo) return;
        saindo = true;
        plc.parar();
        // A simulator that is told to stop stops: the orderly shutdown gets half a second.
        await Promise.race([server.shutdown(0), new Promise((ok) => setTimeout(ok, 500))]);
        log("encerrado");
        process.exit(0);
    };
    process.on("SIGINT", sair);
    process.on("SIGTERM", sair);
}

if (require.main === module) {
    main().catch((e) => {
        console.error(`velta-plcsim: ${e && e.stack ? e.stack : e}`);
        process.exit(1);
    });
}

module.exports = { PLC, lerOpcoes };
