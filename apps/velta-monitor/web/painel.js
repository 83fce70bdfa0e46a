// The dashboard page: asks the monitor for /api/painel every few seconds and updates the lines in
// place (figures, lamps, charts, tables) without reloading. Texts from the database are set as
// text, never as markup.
"use strict";

const INTERVALO_MS = 2000;
const NOMES_ENLACES = {
  controller: "Controlador", scale: "Balança", reader: "Leitor", printer: "Impressora",
  plc: "CLP", database: "Banco de dados",
};
const numero = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 0 });
const quilos = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 3, maximumFractionDigits: 3 });
const cartoes = new Map();  // line id -> its elements and charts
let atualizacoes = 0;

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
  aviso.textContent = dados.erroBanco ? "Banco de dados indisponível: " + dados.erroBanco : "";
  const principal = document.getElementById("linhas");
  if (!dados.linhas || !dados.linhas.length) {
    principal.replaceChildren(el("p", { class: "vazio", texto: "Nenhuma linha automática cadastrada." }));
    return;
  }
  principal.querySelectorAll(".vazio").forEach((v) => { if (!v.closest(".linha")) v.remove(); });
  for (const linha of dados.linhas) {
    let c = cartoes.get(linha.id);
    if (!c) {
      c = criarCartao(linha);
      cartoes.set(linha.id, c);
      principal.append(c.raiz);
    }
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
    if (c.graficoRecusas) {
      c.graficoRecusas.data.labels = linha.recusas.map((r) => r.codigo);
      c.graficoRecusas.data.datasets[0].data = linha.recusas.map((r) => r.quantidade);
      c.graficoRecusas.options.plugins.tooltip = { callbacks: { afterLabel: (ctx) => linha.recusas[ctx.dataIndex].descricao } };
      c.graficoRecusas.update("none");
      c.graficoMinutos.data.labels = linha.porMinuto.minutos;
      c.graficoMinutos.data.datasets[0].data = linha.porMinuto.gravadas;
      c.graficoMinutos.data.datasets[1].data = linha.porMinuto.recusadas;
      c.graficoMinutos.update("none");
    }
  }
  const estacoes = document.getElementById("estacoes");
  estacoes.replaceChildren(...(dados.estacoes || []).map((e) =>
    el("div", { "data-estacao": e.url, texto: "Estação " + e.url + ": " + (e.ok ? "respondendo" : "sem resposta (" + e.erro + ")") })));
  atualizacoes += 1;
  document.body.dataset.atualizacoes = String(atualizacoes);
}

async function consultar() {
  try {
    const resposta = await fetch("api/painel", { cache: "no-store" });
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
