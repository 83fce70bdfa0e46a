// A headless Chromium driven over the DevTools protocol on a pipe, for the dashboard's browser
// test. Reads one command per line on stdin and answers one JSON line per command on stdout:
//   {"abrir": URL}            opens the page in a 1400x1000 window ("largura", "altura": another size)
//   {"avaliar": EXPRESSION}   the expression's value (promises awaited)
//   {"captura": FILE}         a PNG of the whole page ("tela": true: of the window only, as a screen shows it)
//   {"pedidos": true}         every URL the page has requested so far
//   {"sair": true}            closes the browser
// Usage: node navegador.js CHROMIUM PROFILE_DIR
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const readline = require("readline");

const [chromium, perfil] = process.argv.slice(2);
const navegador = spawn(chromium, [
  "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
  "--disable-dev-shm-usage", "--disable-extensions", "--disable-background-networking", "--disable-sync",
  "--user-data-dir=" + perfil, "--remote-debugging-pipe", "about:blank",
], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let erros = "";
navegador.stderr.on("data", (d) => { erros = (erros + d).slice(-4000); });
navegador.on("exit", (codigo) => {
  responder({ fim: true, codigo, erros });
  process.exit(0);
});

const escrita = navegador.stdio[3];
const leitura = navegador.stdio[4];
escrita.on("error", () => {});
leitura.on("error", () => {});
let proximo = 1;
const pendentes = new Map();
const pedidos = [];
let sessao = null;
let resto = Buffer.alloc(0);

leitura.on("data", (dados) => {
  resto = Buffer.concat([resto, dados]);
  let fim;
  while ((fim = resto.indexOf(0)) >= 0) {
    const mensagem = JSON.parse(resto.subarray(0, fim).toString("utf8"));
    resto = resto.subarray(fim + 1);
    if (mensagem.id && pendentes.has(mensagem.id)) {
      const { aceitar, rejeitar } = pendentes.get(mensagem.id);
      pendentes.delete(mensagem.id);
      if (mensagem.error) rejeitar(new Error(mensagem.error.message)); else aceitar(mensagem.result);
    } else if (mensagem.method === "Network.requestWillBeSent") {
      pedidos.push(mensagem.params.request.url);
    }
  }
});

function enviar(metodo, params, comSessao) {
  const id = proximo++;
  const mensagem = { id, method: metodo, params: params || {} };
  if (comSessao) mensagem.sessionId = sessao;
  escrita.write(JSON.stringify(mensagem) + "\0");
  return new Promise((aceitar, rejeitar) => pendentes.set(id, { aceitar, rejeitar }));
}

function responder(objeto) {
  process.stdout.write(JSON.stringify(objeto) + "\n");
}

async function executar(comando) {
  if (comando.abrir !== undefined) {
    const { targetId } = await enviar("Target.createTarget", { url: "about:blank" });
    ({ sessionId: sessao } = await enviar("Target.attachToTarget", { targetId, flatten: true }));
    await enviar("Network.enable", {}, true);
    await enviar("Page.enable", {}, true);
    await enviar("Emulation.setDeviceMetricsOverride",
      { width: comando.largura || 1400, height: comando.altura || 1000, deviceScaleFactor: 1, mobile: false }, true);
    await enviar("Page.navigate", { url: comando.abrir }, true);
    return { ok: true };
  }
  if (comando.avaliar !== undefined) {
    const r = await enviar("Runtime.evaluate",
      { expression: comando.avaliar, returnByValue: true, awaitPromise: true }, true);
    if (r.exceptionDetails) return { erro: r.exceptionDetails.text + " " + JSON.stringify(r.exceptionDetails.exception || {}) };
    return { valor: r.result.value === undefined ? null : r.result.value };
  }
  if (comando.captura !== undefined) {
    const { data } = await enviar("Page.captureScreenshot", { format: "png", captureBeyondViewport: !comando.tela }, true);
    fs.writeFileSync(comando.captura, Buffer.from(data, "base64"));
    return { ok: true };
  }
  if (comando.pedidos !== undefined) return { valor: pedidos };
  if (comando.sair !== undefined) {
    await enviar("Browser.close", {}).catch(() => {});
    return { ok: true };
  }
  return { erro: "comando desconhecido" };
}

const linhas = readline.createInterface({ input: process.stdin });
let fila = Promise.resolve();
linhas.on("line", (linha) => {
  fila = fila.then(async () => {
    try {
      responder(await executar(JSON.parse(linha)));
    } catch (e) {
      responder({ erro: String(e.message || e) });
    }
  });
});
linhas.on("close", () => { fila.then(() => navegador.kill()); });
