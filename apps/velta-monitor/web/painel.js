// The dashboard page, made for a wall screen: asks the monitor for /api/painel every second and
// updates in place without reloading: the alarms on top (active ones in red, the shift's ended ones
// greyed), a compact tile per active line (figures of the shift, current rate, labels, lamps, the
// shift's boxes per minute, the main refusal reasons with their texts), then each line's detail.
// Texts from the database and the stations are set as text, never as markup.
"use strict";

const INTERVALO_MS = 500;
const TOKEN = new URLSearchParams(location.search).get("token");
const NOMES_ALARMES = {
  printer: "Impressora sem resposta", database: "Banco de dados indisponível", controller: "Controlador sem conexão",
  scale: "Balança sem conexão", reader: "Leitor sem conexão", plc: "CLP sem conexão",
  stalled: "Linha parada: nenhuma caixa", estacao: "Estação sem resposta",
};
const NOMES_ENLACES = {
  controller: "Controlador", scale: "Balança", reader: "Leitor", printer: "Impressora",
  plc: "CLP", database: "Banco de dados",
};
const numero = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 0 });
const quilos = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 3, maximumFractionDigits: 3 });
const decimal = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 1, maximumFractionDigits: 1 });
const cartoes = new Map();  // line id -> its elements and charts
const resumos = new Map();  // line id -> its tile
let atualizacoes = 0;
let relatorioPronto = false;
let ultimaLeitura = -1;  // the database reading the charts show

/// A monitor URL with the page's token, when the page was opened with one.
function comToken(url) {
  if (!TOKEN) return url;
  return url + (url.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(TOKEN);
}

/// "http://10.0.0.5:9464/metrics" -> "10.0.0.5:9464"
function nomeEstacao(url) {
  try { return new URL(url).host; } catch (e) { return String(url); }
}

function descricaoLinha(dados, id) {
  const l = (dados.linhas || []).find((x) => String(x.id) === String(id));
  return l ? "Linha " + l.id + " - " + l.descricao : (id ? "Linha " + id : "-");
}

function textoAlarme(a) {
  let t = NOMES_ALARMES[a.tipo] || a.tipo;
  if (a.tipo === "printer" && a.aguardando > 0)
    t += " - " + numero.format(a.aguardando) + (a.aguardando === 1 ? " etiqueta aguardando" : " etiquetas aguardando");
  return t;
}
function el(tag, atributos, ...filhos) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(atributos || {})) {
    if (k === "texto") e.textContent = v; else e.setAttribute(k, v);
  }
  for (const f of filhos) e.append(f);
  return e;
}

function campo(id, nome, classe) {
  return el("span", { class: "v" + (classe ? " " + classe : ""), "data-linha": id, "data-campo": nome, texto: "-" });
}

function criarCartao(linha) {
  const id = String(linha.id);
  const c = {};
  c.raiz = el("section", { class: "linha", id: "linha-" + id, "data-linha": id });
  c.titulo = el("h2");
  c.estado = el("div", { class: "estado", "data-campo": "estado" });
  c.lampadas = el("div", { class: "lampadas" });
  const numeros = el("div", { class: "numeros" },
    el("span", { class: "t", texto: "" }),
    el("span", { class: "t", texto: "Gravadas" }),
    el("span", { class: "t", texto: "Recusadas" }),
    el("span", { class: "t", texto: "Peso líquido (kg)" }),
    el("span", { class: "t", texto: "Dia" }),
    campo(id, "dia-gravadas"), campo(id, "dia-recusadas", "recusa"), campo(id, "dia-quilos"),
    c.rotuloTurno = el("span", { class: "t", texto: "Turno" }),
    campo(id, "turno-gravadas"), campo(id, "turno-recusadas", "recusa"), campo(id, "turno-quilos"));
  c.campos = numeros;
  const telaRecusas = el("canvas", { "data-grafico": "recusas" });
  const telaMinutos = el("canvas", { "data-grafico": "minutos" });
  const graficos = el("div", { class: "graficos" },
    el("div", {}, el("h3", { texto: "Recusas por motivo (dia)" }), el("div", { class: "grafico" }, telaRecusas)),
    el("div", {}, el("h3", { texto: "Caixas por minuto" }), el("div", { class: "grafico" }, telaMinutos)));
  c.itens = el("tbody");
  c.ultimas = el("tbody");
  c.raiz.append(c.titulo, c.estado, c.lampadas, numeros, graficos,
    el("h3", { texto: "Itens de ordem em aberto" }),
    el("table", { "data-tabela": "itens" },
      el("thead", {}, el("tr", {}, el("th", { texto: "Ordem" }), el("th", { texto: "Item" }), el("th", { texto: "Produto" }),
        el("th", { texto: "Produzido / Planejado" }), el("th", { texto: "" }))), c.itens),
    el("h3", { texto: "Últimas caixas" }),
    el("table", { "data-tabela": "ultimas" },
      el("thead", {}, el("tr", {}, el("th", { texto: "Hora" }), el("th", { texto: "Pré-etiqueta" }), el("th", { texto: "Caixa" }),
        el("th", { texto: "Peso (kg)" }), el("th", { texto: "Resultado" }))), c.ultimas));
  if (window.Chart) {
    c.graficoRecusas = new Chart(telaRecusas, {
      type: "bar",
      data: { labels: [], datasets: [{ label: "Recusas", data: [], backgroundColor: "#c62828" }] },
      options: { animation: false, maintainAspectRatio: false, indexAxis: "y",
        plugins: { legend: { display: false } }, scales: { x: { beginAtZero: true, ticks: { precision: 0 } } } },
    });
    c.graficoMinutos = new Chart(telaMinutos, {
      type: "line",
      data: { labels: [], datasets: [
        { label: "Gravadas", data: [], borderColor: "#2e7dbf", backgroundColor: "#2e7dbf", pointRadius: 0, borderWidth: 1.5 },
        { label: "Recusadas", data: [], borderColor: "#c62828", backgroundColor: "#c62828", pointRadius: 0, borderWidth: 1.5 }] },
      options: { animation: false, maintainAspectRatio: false,
        scales: { y: { beginAtZero: true, ticks: { precision: 0 } }, x: { ticks: { maxTicksLimit: 8 } } } },
    });
  } else {
    graficos.replaceChildren(el("p", { class: "vazio", texto: "Gráficos indisponíveis nesta instalação." }));
  }
  return c;
}

/// A refusal reason as the wall screen shows it: its text (the code when the catalogue has none),
/// in lines of at most 38 characters for the chart's axis.
function rotuloRecusa(r) {
  const texto = r.descricao || r.codigo;
  const linhas = [];
  let atual = "";
  for (const palavra of texto.split(" ")) {
    if (atual && (atual + " " + palavra).length > 38) { linhas.push(atual); atual = palavra; }
    else atual = atual ? atual + " " + palavra : palavra;
  }
  if (atual) linhas.push(atual);
  return linhas.length > 2 ? [linhas[0], linhas[1] + "…"] : linhas;
}

function atualizarAlarmes(dados) {
  const caixa = document.getElementById("alarmes");
  const alarmes = dados.alarmes || [];
  if (!alarmes.length) {
    caixa.replaceChildren(el("p", { class: "vazio", texto: "Nenhum alarme neste turno." }));
    return;
  }
  caixa.replaceChildren(el("table", {},
    el("thead", {}, el("tr", {}, el("th", { texto: "Estação" }), el("th", { texto: "Linha" }), el("th", { texto: "Falha" }),
      el("th", { texto: "Desde" }), el("th", { texto: "Até" }))),
    el("tbody", {}, ...alarmes.map((a) => el("tr", { class: a.ativo ? "ativo" : "encerrado", "data-alarme": a.tipo,
      "data-linha-alarme": String(a.linha || ""), "data-ativo": a.ativo ? "1" : "0" },
      el("td", { texto: nomeEstacao(a.estacao) }), el("td", { texto: a.linha ? descricaoLinha(dados, a.linha) : "-" }),
      el("td", { texto: textoAlarme(a) }), el("td", { texto: a.desde }), el("td", { texto: a.ativo ? "ativo" : a.ate }))))));
}

function criarResumo(linha) {
  const id = String(linha.id);
  const r = { campos: {} };
  const campo = (nome, rotulo, classe) => {
    r.campos[nome] = el("span", { class: "v" + (classe ? " " + classe : ""), "data-r": nome, texto: "-" });
    return el("div", {}, el("span", { class: "t", texto: rotulo }), r.campos[nome]);
  };
  r.raiz = el("article", { class: "tile", id: "resumo-" + id, "data-resumo": id });
  r.titulo = el("h2");
  r.estado = el("div", { class: "sub", "data-r": "estado" });
  r.lampadas = el("div", { class: "lampadas" });
  const tela = el("canvas", { "data-grafico": "mini" });
  r.recusas = el("ol", { "data-r": "recusas" });
  r.raiz.append(r.titulo, r.estado,
    el("div", { class: "cifras" },
      campo("gravadas", "Gravadas (turno)"), campo("recusadas", "Recusadas", "recusa"), campo("quilos", "Peso líq. (kg)"),
      campo("ritmo", "Caixas/min 5 | 15"),
      campo("impressas", "Etiq. impressas"), campo("falhas", "Etiq. falhas", "recusa"),
      campo("aguardando", "Etiq. aguardando"), campo("ultima", "Última caixa")),
    r.lampadas, el("div", { class: "mini" }, tela), r.recusas);
  if (window.Chart) {
    r.grafico = new Chart(tela, {
      type: "bar",
      data: { labels: [], datasets: [
        { label: "Gravadas", data: [], backgroundColor: "#2e7dbf", barPercentage: 1, categoryPercentage: 1 },
        { label: "Recusadas", data: [], backgroundColor: "#c62828", barPercentage: 1, categoryPercentage: 1 }] },
      options: { animation: false, maintainAspectRatio: false, plugins: { legend: { display: false }, tooltip: { enabled: false } },
        scales: { x: { stacked: true, ticks: { maxTicksLimit: 6, font: { size: 9 } }, grid: { display: false } },
          y: { stacked: true, beginAtZero: true, ticks: { maxTicksLimit: 3, precision: 0, font: { size: 9 } } } } },
    });
  }
  return r;
}

function tempoDesde(segundos) {
  if (segundos < 0) segundos = 0;
  if (segundos < 120) return "há " + Math.round(segundos) + " s";
  if (segundos < 7200) return "há " + Math.round(segundos / 60) + " min";
  return "há " + Math.round(segundos / 3600) + " h";
}

/// A line is shown when a station runs it, it raised an alarm this shift or it produced today.
function linhaAtiva(linha, info, alarmes) {
  if (info && info.rodando) return true;
  if (alarmes.some((a) => String(a.linha) === String(linha.id) && a.ativo)) return true;
  return linha.dia.gravadas + linha.dia.recusadas > 0;
}

function atualizarResumo(dados, linha, info, r, novaLeitura) {
  const alarmesAtivos = (dados.alarmes || []).filter((a) => a.ativo && String(a.linha) === String(linha.id));
  r.titulo.textContent = "Linha " + linha.id + " - " + linha.descricao;
  if (alarmesAtivos.length) {
    r.estado.textContent = alarmesAtivos.map(textoAlarme).join(" · ");
    r.estado.className = "sub alarme";
    r.raiz.dataset.situacao = "alarme";
  } else {
    r.estado.textContent = !info ? "Sem métricas da estação" : (info.rodando ? "Em produção" : "Parada") +
      (info.estacao ? " · " + nomeEstacao(info.estacao) : "");
    r.estado.className = "sub";
    r.raiz.dataset.situacao = !info ? "desconhecida" : info.rodando ? "rodando" : "parada";
  }
  const c = r.campos;
  c.gravadas.textContent = numero.format(linha.turno.gravadas);
  c.recusadas.textContent = numero.format(linha.turno.recusadas);
  c.quilos.textContent = quilos.format(linha.turno.quilos);
  c.ritmo.textContent = linha.ritmo ? decimal.format(linha.ritmo.min5) + " | " + decimal.format(linha.ritmo.min15) : "-";
  const etiquetas = (info && info.etiquetas) || {};
  c.impressas.textContent = etiquetas.printed == null ? "-" : numero.format(etiquetas.printed);
  c.falhas.textContent = etiquetas.failed == null ? "-" : numero.format(etiquetas.failed);
  c.aguardando.textContent = info && info.aguardando != null ? numero.format(info.aguardando) : "-";
  c.ultima.textContent = info && info.ultimaCaixa > 0 ? tempoDesde(dados.agoraUnix - info.ultimaCaixa)
    : (linha.ultimas.length ? linha.ultimas[0].hora : "-");
  r.lampadas.replaceChildren(...Object.entries((info && info.enlaces) || {}).map(([nome, valor]) =>
    el("span", { class: "lampada " + (valor === 1 ? "ligada" : "desligada"), "data-enlace": nome, "data-valor": String(valor) },
      el("i"), NOMES_ENLACES[nome] || nome)));
  const principais = [...linha.recusas].sort((a, b) => b.quantidade - a.quantidade).slice(0, 3);
  r.recusas.replaceChildren(...principais.map((x) => el("li", { "data-codigo": x.codigo, title: x.codigo },
    el("b", { texto: numero.format(x.quantidade) }), x.descricao || x.codigo)));
  if (r.grafico && novaLeitura) {
    r.grafico.data.labels = linha.porMinuto.minutos;
    r.grafico.data.datasets[0].data = linha.porMinuto.gravadas;
    r.grafico.data.datasets[1].data = linha.porMinuto.recusadas;
    r.grafico.update("none");
  }
}

function atualizarRelatorio(dados) {
  const dia = document.getElementById("relatorio-dia");
  const turno = document.getElementById("relatorio-turno");
  if (!relatorioPronto && dados.dia) {
    const [d, m, a] = dados.dia.split("/");
    dia.value = a + "-" + m + "-" + d;
    for (const t of dados.turnos || [])
      turno.append(el("option", { value: t.id, texto: t.descricao + " (" + t.inicio + " - " + t.fim + ")" }));
    dia.addEventListener("change", () => ligarRelatorio());
    turno.addEventListener("change", () => ligarRelatorio());
    relatorioPronto = true;
  }
  ligarRelatorio();
}

function ligarRelatorio() {
  const consulta = "?dia=" + encodeURIComponent(document.getElementById("relatorio-dia").value) +
    "&turno=" + encodeURIComponent(document.getElementById("relatorio-turno").value);
  document.getElementById("relatorio-csv").href = comToken("api/relatorio.csv" + consulta);
  document.getElementById("relatorio-pdf").href = comToken("api/relatorio.pdf" + consulta);
}

function definir(c, nome, valor) {
  c.campos.querySelector('[data-campo="' + nome + '"]').textContent = valor;
}

function atualizarLampadas(c, linha, enlaces) {
  const info = enlaces[String(linha.id)];
  c.lampadas.replaceChildren();
  if (!info) {
    c.estado.textContent = "Sem métricas da estação";
    c.estado.dataset.estado = "desconhecido";
    return;
  }
  c.estado.textContent = info.rodando ? "Estação em produção" : "Estação parada";
  c.estado.dataset.estado = info.rodando ? "rodando" : "parada";
  for (const [nome, valor] of Object.entries(info.enlaces || {})) {
    const classe = valor === 1 ? "ligada" : "desligada";
    c.lampadas.append(el("span", { class: "lampada " + classe, "data-enlace": nome, "data-valor": String(valor),
      title: valor === 1 ? "conectado" : "desconectado" }, el("i"), NOMES_ENLACES[nome] || nome));
  }
}

function atualizarTabelas(c, linha) {
  c.itens.replaceChildren(...(linha.itens.length ? linha.itens.map((i) => {
    const fracao = i.planejado > 0 ? Math.min(1, i.produzido / i.planejado) : 0;
    const unidade = i.unidade === "P" ? " kg" : " cx";
    const fmt = i.unidade === "P" ? quilos : numero;
    return el("tr", { "data-item": String(i.item) },
      el("td", { texto: String(i.ordem) }), el("td", { texto: String(i.item) }), el("td", { texto: i.produto }),
      el("td", { class: "n", "data-campo": "progresso", texto: fmt.format(i.produzido) + " / " + fmt.format(i.planejado) + unidade }),
      el("td", {}, el("div", { class: "barra" }, el("div", { style: "width:" + Math.round(fracao * 100) + "%" }))));
  }) : [el("tr", {}, el("td", { colspan: "5", class: "vazio", texto: "Nenhum item em aberto" }))]));
  c.ultimas.replaceChildren(...linha.ultimas.map((u) => el("tr", { class: u.resultado, "data-evento": String(u.evento) },
    el("td", { texto: u.hora }), el("td", { texto: u.preEtiqueta }), el("td", { texto: u.caixa }),
    el("td", { class: "n", texto: u.quilos == null ? "" : quilos.format(u.quilos) }),
    el("td", { texto: u.resultado === "gravada" ? "Gravada" : u.mensagem }))));
}

function atualizar(dados) {
  document.getElementById("dia").textContent = dados.dia || "-";
  document.getElementById("agora").textContent = (dados.agora || "").slice(11) || "-";
  document.getElementById("turno").textContent = dados.turno
    ? dados.turno.descricao + " (" + dados.turno.inicio + " - " + dados.turno.fim + ")" : "Fora de turno";
  const aviso = document.getElementById("aviso");
  aviso.hidden = !dados.erroBanco;
  aviso.dataset.semPlanta = dados.semPlanta ? "1" : "0";
  aviso.textContent = !dados.erroBanco ? "" : dados.semPlanta ? "Sem planta: " + dados.erroBanco
    : "Banco de dados indisponível: " + dados.erroBanco;
  atualizarAlarmes(dados);
  atualizarEstacoes(dados);
  const principal = document.getElementById("linhas");
  if (!dados.linhas || !dados.linhas.length) {
    principal.replaceChildren(el("p", { class: "vazio", texto: dados.semPlanta ? "Aguardando a planta." : "Nenhuma linha automática cadastrada." }));
    atualizacoes += 1;
    document.body.dataset.atualizacoes = String(atualizacoes);
    return;
  }
  atualizarRelatorio(dados);
  principal.querySelectorAll(".vazio").forEach((v) => { if (!v.closest(".linha")) v.remove(); });
  const resumo = document.getElementById("resumo");
  const novaLeitura = dados.leitura !== ultimaLeitura;
  ultimaLeitura = dados.leitura;
  let ocultas = 0;
  for (const linha of dados.linhas) {
    const info = (dados.enlaces || {})[String(linha.id)];
    const ativa = linhaAtiva(linha, info, dados.alarmes || []);
    let r = resumos.get(linha.id);
    if (!r) {
      r = criarResumo(linha);
      resumos.set(linha.id, r);
      resumo.append(r.raiz);
    }
    r.raiz.hidden = !ativa;
    if (ativa) atualizarResumo(dados, linha, info, r, novaLeitura); else ocultas += 1;
    let c = cartoes.get(linha.id);
    if (!c) {
      c = criarCartao(linha);
      cartoes.set(linha.id, c);
      principal.append(c.raiz);
    }
    c.raiz.hidden = !ativa;
    c.titulo.textContent = "Linha " + linha.id + " - " + linha.descricao + (linha.fornecedor ? " (" + linha.fornecedor + ")" : "");
    definir(c, "dia-gravadas", numero.format(linha.dia.gravadas));
    definir(c, "dia-recusadas", numero.format(linha.dia.recusadas));
    definir(c, "dia-quilos", quilos.format(linha.dia.quilos));
    definir(c, "turno-gravadas", numero.format(linha.turno.gravadas));
    definir(c, "turno-recusadas", numero.format(linha.turno.recusadas));
    definir(c, "turno-quilos", quilos.format(linha.turno.quilos));
    c.rotuloTurno.textContent = dados.turno ? "Turno" : "Turno (dia)";
    atualizarLampadas(c, linha, dados.enlaces || {});
    atualizarTabelas(c, linha);
    if (c.graficoRecusas && novaLeitura) {
      c.graficoRecusas.data.labels = linha.recusas.map((r) => rotuloRecusa(r));
      c.graficoRecusas.data.datasets[0].data = linha.recusas.map((r) => r.quantidade);
      c.graficoRecusas.options.plugins.tooltip = { callbacks: { afterLabel: (ctx) => linha.recusas[ctx.dataIndex].codigo } };
      c.graficoRecusas.update("none");
      c.graficoMinutos.data.labels = linha.porMinuto.minutos;
      c.graficoMinutos.data.datasets[0].data = linha.porMinuto.gravadas;
      c.graficoMinutos.data.datasets[1].data = linha.porMinuto.recusadas;
      c.graficoMinutos.update("none");
    }
  }
  const inativas = document.getElementById("inativas");
  inativas.hidden = ocultas === 0;
  inativas.textContent = ocultas === 1 ? "1 linha inativa oculta (sem estação e sem produção hoje)."
    : ocultas + " linhas inativas ocultas (sem estação e sem produção hoje).";
  atualizacoes += 1;
  document.body.dataset.atualizacoes = String(atualizacoes);
}

function atualizarEstacoes(dados) {
  const estacoes = document.getElementById("estacoes");
  estacoes.replaceChildren(...(dados.estacoes || []).map((e) =>
    el("div", { "data-estacao": e.url, texto: "Estação " + e.url + ": " + (e.ok ? "respondendo" : "sem resposta (" + e.erro + ")") })));
}

async function consultar() {
  try {
    const resposta = await fetch(comToken("api/painel"), { cache: "no-store" });
    if (resposta.status === 401) throw new Error("acesso negado (abra o painel com ?token=...)");
    const dados = await resposta.json();
    atualizar(dados);
  } catch (e) {
    const aviso = document.getElementById("aviso");
    aviso.hidden = false;
    aviso.textContent = "Monitor sem resposta: " + e.message;
  } finally {
    setTimeout(consultar, INTERVALO_MS);
  }
}

consultar();
