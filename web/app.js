// The page of `korvane serve`: it shows what the server sends (the game, the clocks, the
// engine's lines and scores) and sends the player's moves and choices back. The server
// owns the game and says which moves are legal; the page only draws.
import {Chessboard, COLOR, INPUT_EVENT_TYPE} from "/cm-chessboard/src/Chessboard.js"
import {Markers, MARKER_TYPE} from "/cm-chessboard/src/extensions/markers/Markers.js"
import {Arrows, ARROW_TYPE} from "/cm-chessboard/src/extensions/arrows/Arrows.js"
import {PromotionDialog} from "/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"

const $ = (id) => document.getElementById(id)

const board = new Chessboard($("board"), {
    position: "8/8/8/8/8/8/8/8",
    assetsUrl: "/cm-chessboard/assets/",
    style: {animationDuration: 150},
    extensions: [
        {class: Markers, props: {autoMarkers: MARKER_TYPE.frame}},
        {class: Arrows},
        {class: PromotionDialog}
    ]
})

let state = null
let clockSnapshot = null  // the clocks as last sent, and when they came
let gone = false  // the server has ended this page's game

// ----- Talking to the server -----

// The page's game is the one of its address, /game/ID; the page at another address speaks
// for the game the server picks for it.
const gameAddress = location.pathname.match(/^\/game\/([0-9a-f]+)/)
const API = gameAddress ? "/game/" + gameAddress[1] + "/api" : "/api"
$("download").href = API + "/pgn"

async function post(name, body = {}) {
    if (gone) return null
    const response = await fetch(API + "/" + name, {
        method: "POST",
        headers: {"Content-Type": "application/json"},
        body: JSON.stringify(body)
    })
    const answer = await response.json().catch(() => ({error: "no answer"}))
    if (!response.ok) {
        if (answer.newGame) showGone(answer)
        else showMessage(answer.error || ("error " + response.status), true)
        return null
    }
    showMessage("")
    if (answer.version !== undefined) render(answer)
    return answer
}

function showMessage(text, error = false) {
    $("message").textContent = text
    $("message").className = "message" + (error ? " error" : "")
}

// The game is no more (ended to make room for a newer one, or never there): the page says
// so, with the way to a new game, and stops asking.
function showGone(answer) {
    gone = true
    $("status").textContent = "This game has ended"
    showMessage(answer.error, true)
    const link = document.createElement("a")
    link.href = answer.newGame
    link.textContent = "Start a new game"
    $("message").append(" ", link)
    board.disableMoveInput()
    for (const button of document.querySelectorAll("button")) button.disabled = true
}

function listen() {
    const events = new EventSource(API + "/events")
    events.addEventListener("state", (event) => render(JSON.parse(event.data)))
    events.addEventListener("closed", (event) => {
        events.close()
        showGone(JSON.parse(event.data))
    })
    events.onerror = () => {
        if (gone) return
        $("status").textContent = "Connection lost; retrying…"
        // A stream the server refused is not tried again by the browser: the state says
        // why (a game that has ended), else the page tries again a little later.
        if (events.readyState === EventSource.CLOSED) listenLater()
    }
}

function listenLater() {
    setTimeout(async () => {
        if (gone) return
        if (await loadState()) listen()
        else listenLater()
    }, 2000)
}

// The state as it stands; false when the game is not there (the page then says so).
async function loadState() {
    const response = await fetch(API + "/state").catch(() => null)
    if (!response) {
        $("status").textContent = "Connection lost"
        return false
    }
    const answer = await response.json().catch(() => ({error: "no answer"}))
    if (response.ok) {
        render(answer)
        return true
    }
    if (answer.newGame) showGone(answer)
    else $("status").textContent = answer.error || ("error " + response.status)
    return false
}

// ----- Showing the state -----

function scoreText(score) {
    if (score.mate !== undefined) return (score.mate > 0 ? "#" : "#-") + Math.abs(score.mate)
    const pawns = score.cp / 100
    return (pawns > 0 ? "+" : "") + pawns.toFixed(2)
}

function countText(n) {
    if (n >= 1e6) return (n / 1e6).toFixed(1) + "M"
    if (n >= 1e3) return (n / 1e3).toFixed(0) + "k"
    return String(n)
}

function render(next) {
    if (state && next.version < state.version) return  // an older answer overtaken by events
    const orientationChanged = !state || state.player !== next.player || state.mode !== next.mode
    state = next
    const orientation = state.mode === "play" && state.player === "black" ? COLOR.black : COLOR.white
    if (orientationChanged && board.getOrientation() !== orientation) board.setOrientation(orientation)
    board.setPosition(state.fen.split(" ")[0], true)
    renderStatus()
    renderClocks()
    renderMoves()
    renderLines()
    drawGraph()
    enableInput()
}

function renderStatus() {
    let text
    if (state.over) text = state.result + " — " + state.reason
    else if (state.mode === "play") text = state.engineThinking ? "Korvane is thinking…" : "Your move (" + state.player + ")"
    else text = "Analysis board" + (state.analysing ? " — analysing" : "") + (state.positionEnd ? " — " + state.positionEnd : "")
    $("status").textContent = text
    if (state.engineOffersDraw && !state.over) showMessage("Korvane offers a draw: Offer draw to accept it")
    $("takeback").disabled = state.mode === "play" ? state.ply === 0 : state.ply === 0
    $("draw").disabled = state.mode !== "play" || state.over
    $("resign").disabled = state.mode !== "play" || state.over
    $("stop").disabled = !state.analysing
    const range = state.eloRange
    $("elo").min = range.min
    $("elo").max = range.max
    $("elo-range").textContent = "from " + range.min + " to " + range.max
}

function clockText(ms) {
    const total = Math.max(0, Math.ceil(ms / 1000))
    const minutes = Math.floor(total / 60)
    return minutes + ":" + String(total % 60).padStart(2, "0")
}

function renderClocks() {
    clockSnapshot = {clock: state.clock, at: performance.now()}
    tickClocks()
}

function tickClocks() {
    if (!state) return
    const show = state.mode === "play"
    const bottom = state.player === "black" && show ? "black" : "white"
    const top = bottom === "white" ? "black" : "white"
    for (const [id, side] of [["clock-top", top], ["clock-bottom", bottom]]) {
        const element = $(id)
        element.style.visibility = show ? "visible" : "hidden"
        const running = clockSnapshot.clock.running === side
        let ms = clockSnapshot.clock[side]
        if (running) ms -= performance.now() - clockSnapshot.at
        element.querySelector(".name").textContent =
            (side === state.player ? "You" : "Korvane" + (state.elo ? " (" + state.elo + ")" : "")) + " — " + side
        element.querySelector(".time").textContent = clockText(ms)
        element.classList.toggle("running", running)
        element.classList.toggle("flagged", ms <= 0)
    }
}
setInterval(tickClocks, 100)

function renderMoves() {
    const list = $("moves")
    list.replaceChildren()
    const startPly = Number(state.startFen.split(" ")[5] || 1) * 2 - (state.startFen.split(" ")[1] === "w" ? 1 : 0)
    state.moves.forEach((move, i) => {
        const ply = startPly + i
        if (ply % 2 === 1 || i === 0) {
            const number = document.createElement("li")
            number.className = "number"
            number.textContent = Math.ceil(ply / 2) + (ply % 2 === 1 ? "." : "…")
            list.append(number)
        }
        const item = document.createElement("li")
        item.textContent = move.san
        item.dataset.ply = i + 1
        if (i + 1 === state.ply) item.classList.add("current")
        item.addEventListener("click", () => goTo(i + 1))
        list.append(item)
    })
    const current = list.querySelector(".current")
    if (current) current.scrollIntoView({block: "nearest"})
}

function renderLines() {
    const lines = $("lines")
    lines.replaceChildren()
    board.removeArrows()
    for (const line of state.searchLines) {
        const row = document.createElement("div")
        row.className = "line"
        const figures = document.createElement("div")
        figures.className = "figures"
        const score = document.createElement("span")
        score.className = "score"
        score.textContent = scoreText(line.score) + (line.bound === "lower" ? "+" : line.bound === "upper" ? "−" : "")
        figures.append(score, "depth " + line.depth + "/" + line.selDepth + " · " + countText(line.nodes) +
            " nodes · " + countText(line.nps) + " nodes/s")
        row.append(figures)
        line.moves.forEach((move, k) => {
            const word = document.createElement("span")
            word.className = "move"
            word.textContent = move.san
            word.title = "Play the line up to this move"
            word.addEventListener("click", () => playLine(line.moves.slice(0, k + 1)))
            row.append(word)
        })
        lines.append(row)
    }
    const best = state.searchLines[0]
    if (best && best.moves.length > 0) {
        const uci = best.moves[0].uci
        board.addArrow(ARROW_TYPE.info, uci.substring(0, 2), uci.substring(2, 4))
    }
}

// The score graph: White's advantage up, ten pawns at the edges; the current move marked.
function drawGraph() {
    const canvas = $("graph")
    const context = canvas.getContext("2d")
    const width = canvas.width, height = canvas.height
    context.clearRect(0, 0, width, height)
    context.strokeStyle = "#d0d7de"
    context.beginPath()
    context.moveTo(0, height / 2)
    context.lineTo(width, height / 2)
    context.stroke()
    const count = Math.max(state.moves.length, 1)
    const x = (i) => i / count * (width - 8) + 4
    const y = (cp) => height / 2 - cp / 1000 * (height / 2 - 6)
    context.strokeStyle = "#c62828"
    context.beginPath()
    context.moveTo(x(state.ply), 0)
    context.lineTo(x(state.ply), height)
    context.stroke()
    context.strokeStyle = "#2b6cb0"
    context.fillStyle = "#2b6cb0"
    context.beginPath()
    let drawing = false
    state.scores.forEach((cp, i) => {
        if (cp === null) { drawing = false; return }
        if (drawing) context.lineTo(x(i), y(cp)); else context.moveTo(x(i), y(cp))
        drawing = true
    })
    context.stroke()
    state.scores.forEach((cp, i) => {
        if (cp !== null) context.fillRect(x(i) - 2, y(cp) - 2, 4, 4)
    })
}

$("graph").addEventListener("click", (event) => {
    if (!state) return
    const rect = event.target.getBoundingClientRect()
    const count = Math.max(state.moves.length, 1)
    const fraction = (event.clientX - rect.left) / rect.width
    goTo(Math.max(0, Math.min(state.moves.length, Math.round(fraction * count))))
})

// ----- Moves on the board -----

function legalFrom(square) {
    return state ? state.legal.filter((m) => m.from === square) : []
}

function enableInput() {
    board.disableMoveInput()
    if (!state || gone || state.legal.length === 0) return
    const colour = state.sideToMove === "white" ? COLOR.white : COLOR.black
    board.enableMoveInput(onMoveInput, colour)
}

function onMoveInput(event) {
    switch (event.type) {
        case INPUT_EVENT_TYPE.moveInputStarted: {
            const moves = legalFrom(event.squareFrom)
            for (const move of moves) board.addMarker(MARKER_TYPE.dot, move.kingTo || move.to)
            return moves.length > 0
        }
        case INPUT_EVENT_TYPE.validateMoveInput: {
            board.removeMarkers(MARKER_TYPE.dot)
            // A move to the square itself, else castling by the square the king lands on.
            const from = legalFrom(event.squareFrom)
            let moves = from.filter((m) => m.to === event.squareTo)
            if (moves.length === 0) moves = from.filter((m) => m.kingTo === event.squareTo)
            if (moves.length === 0) return false
            if (moves[0].promotion) {
                const colour = state.sideToMove === "white" ? COLOR.white : COLOR.black
                board.showPromotionDialog(event.squareTo, colour, (result) => {
                    if (result && result.piece) sendMove(event.squareFrom + event.squareTo + result.piece.charAt(1))
                    else board.setPosition(state.fen.split(" ")[0])
                })
                return true
            }
            sendMove(moves[0].uci)
            return true
        }
        case INPUT_EVENT_TYPE.moveInputCanceled:
        case INPUT_EVENT_TYPE.moveInputFinished:
            board.removeMarkers(MARKER_TYPE.dot)
            return true
    }
    return true
}

async function sendMove(uci) {
    const answer = await post("move", {move: uci})
    if (!answer && state) board.setPosition(state.fen.split(" ")[0])
}

function playLine(moves) {
    post("move", {moves: moves.map((m) => m.uci)})
}

function goTo(ply) {
    if (state && ply !== state.ply) post("goto", {ply})
}

// ----- Buttons and forms -----

$("new-game").addEventListener("submit", (event) => {
    event.preventDefault()
    const body = {color: $("colour").value, chess960: $("chess960").checked}
    if (document.querySelector("input[name=timing]:checked").value === "clock") {
        body.minutes = Number($("minutes").value)
        body.increment = Number($("increment").value)
    } else {
        body.secondsPerMove = Number($("seconds-per-move").value)
    }
    if (document.querySelector("input[name=strength]:checked").value === "elo") body.elo = Number($("elo").value)
    if ($("game-fen").value.trim() !== "") body.fen = $("game-fen").value.trim()
    post("new", body)
})
$("takeback").addEventListener("click", () => post("takeback"))
$("draw").addEventListener("click", async () => {
    const answer = await post("draw")
    if (answer && answer.accepted === false) showMessage("Korvane declines the draw")
})
$("resign").addEventListener("click", () => post("resign"))
$("analyse").addEventListener("click", () => post("analyse", {lines: Number($("line-count").value)}))
$("line-count").addEventListener("change", () => {
    if (state && state.analysing) post("analyse", {lines: Number($("line-count").value)})
})
$("stop").addEventListener("click", () => post("stop"))
$("fen-form").addEventListener("submit", (event) => {
    event.preventDefault()
    post("position", {fen: $("fen").value.trim(), chess960: $("fen-960").checked})
})
$("pgn-form").addEventListener("submit", (event) => {
    event.preventDefault()
    post("pgn", {pgn: $("pgn").value})
})
$("first").addEventListener("click", () => goTo(0))
$("back").addEventListener("click", () => state && goTo(Math.max(0, state.ply - 1)))
$("forward").addEventListener("click", () => state && goTo(Math.min(state.moves.length, state.ply + 1)))
$("last").addEventListener("click", () => state && goTo(state.moves.length))

loadState().then((ok) => ok ? listen() : listenLater())
