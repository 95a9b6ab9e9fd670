// The page of `korvane serve`: it shows what the server sends (the game and its tree of
// moves, the clocks, the engine's lines and scores) and sends the player's moves and
// choices back. The server owns the game and its rules and says which moves are legal;
// the page only draws, and keeps what is the viewer's own: which way the board faces,
// which earlier position a player looks back at during a game, the sound.
import {Chessboard, COLOR, INPUT_EVENT_TYPE} from "/cm-chessboard/src/Chessboard.js"
import {Markers, MARKER_TYPE} from "/cm-chessboard/src/extensions/markers/Markers.js"
import {Arrows} from "/cm-chessboard/src/extensions/arrows/Arrows.js"
import {PromotionDialog} from "/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"

const $ = (id) => document.getElementById(id)

// The squares of the last move, a king in check, and one arrow for each engine line, the
// best line's brightest (style.css).
const LAST_MOVE = {class: "marker-last-move", slice: "markerSquare"}
const CHECK = {class: "marker-check", slice: "markerSquare"}
// The squares of a move the player makes in the engine's turn, to be played on its reply.
const PREMOVE = {class: "marker-premove", slice: "markerSquare"}
const LINE_ARROWS = [1, 2, 3, 4, 5].map((n) => ({class: "arrow-line-" + n}))
const NAG_GLYPHS = {1: "!", 2: "?", 3: "‼", 4: "⁇", 5: "⁉", 6: "⁈", 7: "□", 10: "=", 13: "∞",
    14: "⩲", 15: "⩱", 16: "±", 17: "∓", 18: "+−", 19: "−+", 22: "⨀", 32: "⟳", 36: "→", 40: "↑", 146: "N"}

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

// Everything the page keeps between the server's states.
const view = {
    state: null,
    tree: [],            // the tree of moves as last sent: node 0 the start
    treeVersion: -1,
    clockSnapshot: null, // the clocks as last sent, and when they came
    gone: false,         // the server has ended this page's game
    lookBack: null,      // during a game, the earlier node the player looks at (null: the game's position)
    flipped: false,
    turning: false,      // the board is turning round
    boardFen: "",        // the position on the board
    inputColour: null,   // the colour whose pieces may be moved now (null: none)
    movesBuiltFor: -1,   // the tree version the move list shows
    formFilled: false,   // the New game form shows the game in progress
    soundFor: null,      // the node the last sound was for
    premove: null,       // the player's move made in the engine's turn: {from, to, madeAt} (madeAt: the node)
}

// ----- Talking to the server -----

// The page's game is the one of its address, /game/ID; the page at another address speaks
// for the game the server picks for it.
const gameAddress = location.pathname.match(/^\/game\/([0-9a-f]+)/)
let API = gameAddress ? "/game/" + gameAddress[1] + "/api" : "/api"
$("download").href = API + "/pgn"

// A server started again knows none of the games of before: it answers that there never
// was a game at this address. The page the game was open in then takes its position
// there (the moves from the start to the one shown) as a new game of the new server, and
// goes on at that game's address without a reload.
const NEVER_THERE = /no game at this address/
const restartedServer = (answer) => view.state !== null && NEVER_THERE.test(answer.error || "")

async function followRestartedServer() {
    const start = node(0) ? node(0).fen : view.state.startFen
    const moves = []
    for (let at = shownNode(); at > 0 && node(at); at = node(at).parent) moves.unshift(node(at).uci)
    const opened = await fetch("/new").catch(() => null)
    const address = opened && opened.ok ? new URL(opened.url).pathname.match(/^\/game\/([0-9a-f]+)$/) : null
    if (!address) return false
    history.replaceState(null, "", address[0])
    API = address[0] + "/api"
    $("download").href = API + "/pgn"
    Object.assign(view, {state: null, tree: [], treeVersion: -1, movesBuiltFor: -1, lookBack: null, formFilled: false})
    const body = {fen: start}
    if (moves.length > 0) body.moves = moves
    return (await post("position", body)) !== null
}

async function post(name, body = {}) {
    if (view.gone) return null
    let response
    try {
        response = await fetch(API + "/" + name, {
            method: "POST",
            headers: {"Content-Type": "application/json"},
            body: JSON.stringify(body)
        })
    } catch (error) {
        showMessage("The server cannot be reached: nothing was changed. Is `korvane serve` running?", true)
        return null
    }
    const answer = await response.json().catch(() => ({error: "no answer"}))
    if (!response.ok) {
        if (restartedServer(answer)) {
            showMessage("The server has started again: this position is now a new game there; try again.", true)
            if (await followRestartedServer()) listen()
        } else if (answer.newGame) showGone(answer)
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
    view.gone = true
    $("status").textContent = "This game has ended"
    showMessage(answer.error, true)
    const link = document.createElement("a")
    link.href = answer.newGame
    link.textContent = "Start a new game"
    $("message").append(" ", link)
    board.disableMoveInput()
    view.inputColour = null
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
        if (view.gone) return
        $("status").textContent = "Connection lost; retrying…"
        // A stream the server refused is not tried again by the browser: the state says
        // why (a game that has ended), else the page tries again a little later.
        if (events.readyState === EventSource.CLOSED) listenLater()
    }
}

function listenLater() {
    setTimeout(async () => {
        if (view.gone) return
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
    if (restartedServer(answer)) return followRestartedServer()
    if (answer.newGame) showGone(answer)
    else $("status").textContent = answer.error || ("error " + response.status)
    return false
}

// ----- The tree of moves -----

const node = (id) => view.tree[id]
const playing = () => view.state.mode === "play" && !view.state.over
// The node the board shows: the game's position, or the one a player looks back at.
const shownNode = () => view.lookBack !== null && node(view.lookBack) ? view.lookBack : view.state.node

function onMainLine(id) {
    for (let at = id; at > 0; at = node(at).parent)
        if (node(node(at).parent).children[0] !== at) return false
    return true
}

function lineEnd(id) {
    let at = id
    while (node(at) && node(at).children.length > 0) at = node(at).children[0]
    return at
}

// The move's number and whether White plays it, from the position it is played in.
function moveNumber(id) {
    const fields = node(node(id).parent).fen.split(" ")
    return {number: fields[5] || "1", white: fields[1] === "w"}
}

// ----- Showing the state -----

function render(next) {
    const previous = view.state
    if (previous && next.version < previous.version) return  // an older answer overtaken by events
    if (next.tree) {
        view.tree = next.tree
        view.treeVersion = next.treeVersion
    } else if (next.treeVersion !== view.treeVersion) {
        loadState()  // a state without the tree this page has: ask for the whole
        return
    }
    view.state = next
    if (previous && (previous.mode !== next.mode || previous.player !== next.player)) {
        view.lookBack = null
        view.premove = null
    }
    if (view.lookBack !== null && !node(view.lookBack)) view.lookBack = null
    fillForm()
    renderBoard()
    renderStatus()
    renderClocks()
    renderMoves()
    renderOpening()
    renderLines()
    drawGraph()
    renderReview()
    updateInput()
    playPremove()
    sound()
}

// The board faces the player of a game (also once it has become an analysis), else White;
// Flip turns it round.
function orientation() {
    const state = view.state
    const black = state.fromGame !== false && state.player === "black"
    return black !== view.flipped ? COLOR.black : COLOR.white
}

// The board takes one turn at a time: a Flip asked for while it turns follows once it is done.
function turnBoard() {
    if (view.turning || board.getOrientation() === orientation()) return
    view.turning = true
    Promise.resolve(board.setOrientation(orientation(), true)).finally(() => {
        view.turning = false
        turnBoard()
    })
}

function renderBoard() {
    const state = view.state
    const shown = shownNode()
    const fen = node(shown) ? node(shown).fen : state.fen
    turnBoard()
    if (fen !== view.boardFen) {
        view.boardFen = fen
        // A move made on the board is there already: no second animation to wait for.
        const placement = fen.split(" ")[0]
        if (board.getPosition() !== placement) board.setPosition(placement, true)
    }
    board.removeMarkers(LAST_MOVE)
    board.removeMarkers(CHECK)
    board.removeMarkers(PREMOVE)
    if (view.premove) {
        board.addMarker(PREMOVE, view.premove.from)
        board.addMarker(PREMOVE, view.premove.to)
    }
    if (shown > 0) {
        const uci = node(shown).uci
        board.addMarker(LAST_MOVE, uci.substring(0, 2))
        board.addMarker(LAST_MOVE, uci.substring(2, 4))
        if (/[+#]$/.test(node(shown).san)) {
            const king = kingSquare(fen, fen.split(" ")[1] === "w" ? "K" : "k")
            if (king) board.addMarker(CHECK, king)
        }
    }
    const bar = $("eval-bar")
    bar.hidden = !showThinking()
    bar.classList.toggle("flipped", orientation() === COLOR.black)
    const score = shownScore()
    if (score) {
        bar.querySelector(".white-share").style.height = whiteShare(score) + "%"
        bar.querySelector(".label").textContent = scoreText(score)
    }
}

function kingSquare(fen, letter) {
    const ranks = fen.split(" ")[0].split("/")
    for (let r = 0; r < 8; ++r) {
        let file = 0
        for (const c of ranks[r]) {
            if (c >= "1" && c <= "8") file += Number(c)
            else if (c === letter) return "abcdefgh"[file] + (8 - r)
            else ++file
        }
    }
    return null
}

// The engine's line and score show in an analysis, and during a game only when the player
// asks for them.
function showThinking() {
    return !playing() || $("show-engine").checked
}

// The score of the position shown, White's view: the best line's when the engine is
// searching it, else the one the graph has.
function shownScore() {
    const state = view.state
    if (shownNode() === state.node && state.searchLines.length > 0) return state.searchLines[0].score
    const index = [0, ...state.moves.map((m) => m.node)].indexOf(shownNode())
    const cp = index >= 0 ? state.scores[index] : null
    return cp === null || cp === undefined ? null : {cp}
}

// White's share of the bar, as a winning chance (the logistic curve lichess uses).
function whiteShare(score) {
    if (score.mate !== undefined) return score.mate > 0 ? 100 : 0
    return 50 + 50 * (2 / (1 + Math.exp(-0.00368208 * score.cp)) - 1)
}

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

function renderStatus() {
    const state = view.state
    let text
    if (state.over) text = state.result + " — " + state.reason
    else if (state.mode === "play") text = state.engineThinking ? "Korvane is thinking…" : "Your move (" + state.player + ")"
    else text = "Analysis board" + (state.analysing ? " — analysing" : "") + (state.positionEnd ? " — " + state.positionEnd : "")
    if (view.lookBack !== null) text += " — looking back (→ or End returns to the game)"
    $("status").textContent = text
    if (state.engineOffersDraw && !state.over) showMessage("Korvane offers a draw: Offer draw to accept it")
    const inGame = playing()
    $("takeback").disabled = state.ply === 0 || (state.mode === "play" && state.over)
    $("draw").disabled = !inGame
    $("resign").disabled = !inGame
    $("stop").disabled = !state.analysing
    const shown = shownNode()
    $("promote").disabled = inGame || onMainLine(shown)
    $("main-line").disabled = inGame || onMainLine(shown)
    $("delete").disabled = inGame || shown === 0
    $("undo").disabled = inGame || !state.canUndo
    $("show-engine-label").hidden = !inGame
    $("current-fen").value = node(shown) ? node(shown).fen : state.fen
    const range = state.eloRange
    $("elo").min = range.min
    $("elo").max = range.max
    $("elo-range").textContent = "from " + range.min + " to " + range.max
    const box = $("result-box")
    box.hidden = !(state.over && state.mode === "play")
    if (!box.hidden) {
        box.querySelector(".result").textContent = state.result.replace("1/2", "½").replace("1/2", "½")
        box.querySelector(".reason").textContent = state.reason
    }
}

// The New game form shows the game the page opened on (after a reload too).
function fillForm() {
    const state = view.state
    if (view.formFilled || state.mode !== "play") return
    view.formFilled = true
    $("colour").value = state.player
    const control = state.control
    const timing = control.secondsPerMove > 0 ? "move" : "clock"
    document.querySelector(`input[name=timing][value=${timing}]`).checked = true
    if (control.secondsPerMove > 0) $("seconds-per-move").value = control.secondsPerMove
    else {
        $("minutes").value = control.seconds > 0 && control.seconds < 60 ? String(control.seconds / 60) : String(control.minutes)
        $("increment").value = control.increment
    }
    document.querySelector(`input[name=strength][value=${state.elo ? "elo" : "full"}]`).checked = true
    if (state.elo) $("elo").value = state.elo
    if (state.elo) $("pace").value = state.pace
    $("chess960").checked = state.chess960
}

function clockText(ms) {
    const total = Math.max(0, Math.ceil(ms / 1000))
    const minutes = Math.floor(total / 60)
    return minutes + ":" + String(total % 60).padStart(2, "0")
}

function renderClocks() {
    view.clockSnapshot = {clock: view.state.clock, at: performance.now()}
    tickClocks()
}

function tickClocks() {
    const state = view.state
    if (!state) return
    const game = state.mode === "play"
    const bottom = orientation() === COLOR.black ? "black" : "white"
    const top = bottom === "white" ? "black" : "white"
    for (const [id, side] of [["player-top", top], ["player-bottom", bottom]]) {
        const element = $(id)
        element.hidden = !game
        const running = view.clockSnapshot.clock.running === side
        let ms = view.clockSnapshot.clock[side]
        if (running) ms -= performance.now() - view.clockSnapshot.at
        element.querySelector(".name").textContent =
            (side === state.player ? "You" : "Korvane" + (state.elo ? " (" + state.elo + ")" : "")) + " — " + side
        // With a time for each move the player's moves are untimed: that time is the engine's.
        const untimed = view.clockSnapshot.clock.untimed === side
        element.querySelector(".clock").textContent = untimed ? "no clock" : clockText(ms)
        element.classList.toggle("running", running)
        element.classList.toggle("flagged", ms <= 0 && game && !untimed)
    }
}
setInterval(tickClocks, 100)

// The move list: the main line, each side line indented after the move it replaces, with
// the comments and NAGs of a game read from PGN.
function renderMoves() {
    const list = $("moves")
    if (view.movesBuiltFor !== view.treeVersion) {
        view.movesBuiltFor = view.treeVersion
        list.replaceChildren()
        if (node(0).comment) appendWords(list, comment(node(0).comment))
        if (node(0).children.length > 0) appendLine(list, node(0).children[0])
    }
    const shown = shownNode()
    for (const item of list.querySelectorAll(".move.current")) item.classList.remove("current")
    const current = list.querySelector(`.move[data-node="${shown}"]`)
    if (current) {
        current.classList.add("current")
        // Only the list scrolls, never the page.
        const top = current.offsetTop - list.offsetTop
        if (top < list.scrollTop) list.scrollTop = top
        else if (top + current.offsetHeight > list.scrollTop + list.clientHeight)
            list.scrollTop = top + current.offsetHeight - list.clientHeight
    } else if (shown === 0) {
        list.scrollTop = 0
    }
}

// A comment as people read it: the commands for programs in it ([%eval 0.35], [%clk ...])
// are left out, the graph and the marks show the review's.
function comment(text) {
    const span = document.createElement("span")
    span.className = "comment"
    span.textContent = text.replace(/\[%[^\]]*\]/g, "").replace(/\s+/g, " ").trim()
    return span
}

// Words of the list with a space after each, where a line may break.
function appendWords(container, ...words) {
    for (const word of words) container.append(word, " ")
}

function appendLine(container, first) {
    let needNumber = true
    for (let at = first; at !== undefined;) {
        const id = at
        const move = node(id)
        const parent = node(move.parent)
        if (move.commentBefore) {
            appendWords(container, comment(move.commentBefore))
            needNumber = true
        }
        const {number, white} = moveNumber(id)
        if (white || needNumber) {
            const span = document.createElement("span")
            span.className = "number"
            span.textContent = number + (white ? "." : "…")
            appendWords(container, span)
        }
        const span = document.createElement("span")
        span.className = "move"
        span.dataset.node = id
        span.textContent = move.san
        for (const nag of move.nags || []) {
            const glyph = document.createElement("span")
            glyph.className = "nag nag-" + nag
            glyph.textContent = NAG_GLYPHS[nag] || " $" + nag
            span.append(glyph)
        }
        span.addEventListener("click", () => stepTo(id))
        appendWords(container, span)
        needNumber = false
        if (move.comment) {
            appendWords(container, comment(move.comment))
            needNumber = true
        }
        if (parent.children[0] === id && parent.children.length > 1) {
            for (const other of parent.children.slice(1)) {
                const variation = document.createElement("div")
                variation.className = "variation"
                appendLine(variation, other)
                container.append(variation)
            }
            needNumber = true
        }
        at = move.children[0]
    }
}

// The opening of the position shown, as the list of openings names it.
function renderOpening() {
    const opening = view.state.opening
    $("opening").textContent = opening ? opening.eco + " " + opening.name : ""
}

function renderLines() {
    const state = view.state
    const lines = $("lines")
    lines.replaceChildren()
    board.removeArrows()
    // Where a long iteration of the search stands, between the reports of its lines.
    const progress = state.progress
    $("progress").textContent = showThinking() && state.analysing && progress ?
        "searching depth " + progress.depth + " · " + countText(progress.nodes) + " nodes · " +
        countText(progress.nps) + " nodes/s" : ""
    if (!showThinking()) return
    const arrows = new Set()
    state.searchLines.forEach((line, index) => {
        const row = document.createElement("div")
        row.className = "line"
        const figures = document.createElement("div")
        figures.className = "figures"
        const score = document.createElement("span")
        score.className = "score"
        score.textContent = scoreText(line.score) + (line.bound === "lower" ? "+" : line.bound === "upper" ? "−" : "")
        // A move from the book was not searched: it has no depth and no nodes.
        figures.append(score, line.depth === 0 && line.nodes === 0 ? "book" : "depth " + line.depth + "/" +
            line.selDepth + " · " + countText(line.nodes) + " nodes · " + countText(line.nps) + " nodes/s")
        row.append(figures)
        line.moves.forEach((move, k) => {
            const word = document.createElement("span")
            word.className = "move"
            word.textContent = move.san
            if (!playing()) {
                word.title = "Play the line up to this move"
                word.addEventListener("click", () => post("move", {moves: line.moves.slice(0, k + 1).map((m) => m.uci)}))
            }
            row.append(word)
        })
        lines.append(row)
        const first = line.moves[0]
        if (first && index < LINE_ARROWS.length && !arrows.has(first.uci) && shownNode() === state.node) {
            arrows.add(first.uci)
            board.addArrow(LINE_ARROWS[index], first.uci.substring(0, 2), first.uci.substring(2, 4))
        }
    })
}

// The score graph of the line shown: White's advantage up, ten pawns at the edges; the
// position shown marked.
function drawGraph() {
    const state = view.state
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
    const at = [0, ...state.moves.map((m) => m.node)].indexOf(shownNode())
    context.strokeStyle = "#c62828"
    context.beginPath()
    context.moveTo(x(at), 0)
    context.lineTo(x(at), height)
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
    drawReviewMarks(context, x, y)
}

$("graph").addEventListener("click", (event) => {
    const state = view.state
    if (!state) return
    const rect = event.target.getBoundingClientRect()
    const count = Math.max(state.moves.length, 1)
    const fraction = (event.clientX - rect.left) / rect.width
    const index = Math.max(0, Math.min(state.moves.length, Math.round(fraction * count)))
    stepTo(index === 0 ? 0 : state.moves[index - 1].node)
})

// A short tick when a move is played on the board, if the player wants one.
function sound() {
    const shown = shownNode()
    const moved = view.soundFor !== null && node(shown) && node(shown).parent === view.soundFor
    view.soundFor = shown
    if (!moved || !$("sound").checked) return
    const audio = view.audio || (view.audio = new AudioContext())
    const tone = audio.createOscillator()
    const gain = audio.createGain()
    tone.frequency.value = 660
    gain.gain.setValueAtTime(0.15, audio.currentTime)
    gain.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.08)
    tone.connect(gain).connect(audio.destination)
    tone.start()
    tone.stop(audio.currentTime + 0.08)
}

// ----- Moving through the tree -----

// Shows a node: on an analysis board and after a game the server goes there (its engine
// analyses it); during a game the player only looks back, and the game stays where it is.
function stepTo(id) {
    const state = view.state
    if (!state || id === undefined || id === null || !node(id)) return
    if (playing()) {
        view.lookBack = id === state.node ? null : id
        // A premove is made on the game's position; looking back leaves it unsent.
        if (view.lookBack !== null) cancelPremove()
        renderBoard()
        renderStatus()
        renderMoves()
        renderLines()
        drawGraph()
        updateInput()
        return
    }
    if (id !== state.node) post("select", {node: id})
}

const stepBack = () => { const shown = shownNode(); if (shown > 0) stepTo(node(shown).parent) }
const stepOn = () => { const next = node(shownNode()).children[0]; if (next !== undefined) stepTo(next) }

$("first").addEventListener("click", () => view.state && stepTo(0))
$("back").addEventListener("click", () => view.state && stepBack())
$("forward").addEventListener("click", () => view.state && stepOn())
$("last").addEventListener("click", () => view.state && stepTo(lineEnd(shownNode())))
$("flip").addEventListener("click", flip)

function flip() {
    view.flipped = !view.flipped
    if (view.state) {
        renderBoard()
        tickClocks()
    }
}

document.addEventListener("keydown", (event) => {
    if (!view.state || event.altKey || event.ctrlKey || event.metaKey) return
    if (event.target.closest("input, textarea, select")) return
    if (event.key === "Escape" && view.premove) {
        cancelPremove()
        return
    }
    const keys = {
        ArrowLeft: stepBack, ArrowRight: stepOn,
        ArrowUp: () => stepTo(0), Home: () => stepTo(0),
        ArrowDown: () => stepTo(lineEnd(shownNode())), End: () => stepTo(lineEnd(shownNode())),
        f: flip
    }
    const action = keys[event.key]
    if (!action) return
    event.preventDefault()
    action()
})

// ----- Moves on the board -----

function legalFrom(square) {
    return view.state ? view.state.legal.filter((m) => m.from === square) : []
}

// The legal moves from one square to another: to the square itself, else castling by the
// square the king lands on (several: a pawn's promotions).
function legalMovesTo(from, to) {
    const moves = legalFrom(from)
    const direct = moves.filter((m) => m.to === to)
    return direct.length > 0 ? direct : moves.filter((m) => m.kingTo === to)
}

// During a game the player may move in the engine's turn too: that move is a premove,
// played as soon as the engine has replied, if it is legal then.
const premoveTime = () => !view.gone && playing() && view.lookBack === null && view.state.sideToMove !== view.state.player

// Move input is on for the side to move whenever the player may move (for the player's
// pieces in the engine's turn), and is left alone otherwise: turning it off and on again
// would drop a move the player has begun.
function updateInput() {
    const state = view.state
    let colour = null
    if (!view.gone && view.lookBack === null && state.legal.length > 0) colour = state.sideToMove
    else if (premoveTime()) colour = state.player
    if (colour === view.inputColour) return
    view.inputColour = colour
    board.disableMoveInput()
    if (colour) board.enableMoveInput(onMoveInput, colour === "white" ? COLOR.white : COLOR.black)
}

function onMoveInput(event) {
    switch (event.type) {
        case INPUT_EVENT_TYPE.moveInputStarted: {
            if (premoveTime()) return true
            const moves = legalFrom(event.squareFrom)
            for (const move of moves) board.addMarker(MARKER_TYPE.dot, move.kingTo || move.to)
            return moves.length > 0
        }
        case INPUT_EVENT_TYPE.validateMoveInput: {
            board.removeMarkers(MARKER_TYPE.dot)
            // A click-click move lands at once: while the board animates it, it takes no
            // new move, and the reply (or the other side's move) may come sooner.
            event.animate = false
            if (premoveTime()) {
                // One premove at a time: a new one takes the place of the last. The piece
                // stays where it is until the move is played.
                view.premove = {from: event.squareFrom, to: event.squareTo, madeAt: view.state.node}
                renderBoard()
                return false
            }
            const moves = legalMovesTo(event.squareFrom, event.squareTo)
            if (moves.length === 0) return false
            if (moves[0].promotion) {
                const colour = view.state.sideToMove === "white" ? COLOR.white : COLOR.black
                board.showPromotionDialog(event.squareTo, colour, (result) => {
                    if (result && result.piece) sendMove(event.squareFrom + event.squareTo + result.piece.charAt(1))
                    else resetBoard()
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

function cancelPremove() {
    if (!view.premove) return
    view.premove = null
    board.removeMarkers(PREMOVE)
}

// The premove goes as soon as the engine has replied to the move it was made after. A game
// that has ended, become an analysis or been taken back leaves it unsent; one that is not
// legal after the reply is dropped, and the page says so.
function playPremove() {
    const premove = view.premove
    if (!premove) return
    const state = view.state
    const at = node(state.node)
    const replied = at !== undefined && at.parent === premove.madeAt
    if (!playing() || view.lookBack !== null || (state.node !== premove.madeAt && !replied)) {
        cancelPremove()
        return
    }
    if (!replied || state.sideToMove !== state.player) return
    cancelPremove()
    // A pawn that reaches the last rank becomes a queen.
    const moves = legalMovesTo(premove.from, premove.to)
    const move = moves.find((m) => !m.promotion || m.uci.endsWith("q")) || moves[0]
    if (!move) {
        showMessage("The premove " + premove.from + "–" + premove.to + " is not legal after Korvane's " + at.san + ": it is dropped")
        return
    }
    sendMove(move.uci)
}

// A click on an empty square (other than the premove's own) takes the premove back.
$("board").addEventListener("pointerdown", (event) => {
    const square = event.target.closest("[data-square]")
    if (!view.premove || !square) return
    const name = square.dataset.square
    if (name !== view.premove.from && name !== view.premove.to && !board.getPiece(name)) cancelPremove()
})

// The board back to the position the server holds.
function resetBoard() {
    view.boardFen = ""
    renderBoard()
}

async function sendMove(uci) {
    const answer = await post("move", {move: uci})
    if (!answer && view.state) resetBoard()
}

// ----- Buttons and forms -----

$("new-game").addEventListener("submit", (event) => {
    event.preventDefault()
    startGame()
})

async function startGame() {
    const body = {color: $("colour").value, chess960: $("chess960").checked}
    if (document.querySelector("input[name=timing]:checked").value === "clock") {
        // Under a minute (bullet) the game's time goes in seconds.
        const minutes = Number($("minutes").value)
        if (minutes < 1) body.seconds = Math.round(minutes * 60)
        else body.minutes = minutes
        body.increment = Number($("increment").value)
    } else {
        body.secondsPerMove = Number($("seconds-per-move").value)
    }
    if (document.querySelector("input[name=strength]:checked").value === "elo") {
        body.elo = Number($("elo").value)
        body.pace = $("pace").value
    }
    if ($("game-fen").value.trim() !== "") body.fen = $("game-fen").value.trim()
    view.lookBack = null
    view.flipped = false
    cancelPremove()
    // The game begins: its form folds away and the board comes into view (on a phone the
    // form is below the board).
    if (await post("new", body)) {
        $("new-game-panel").open = false
        window.scrollTo({top: 0})
    }
}

$("result-new").addEventListener("click", startGame)
$("result-analyse").addEventListener("click", () => post("analyse", {lines: Number($("line-count").value)}))
$("takeback").addEventListener("click", () => {
    cancelPremove()
    post("takeback")
})
$("draw").addEventListener("click", async () => {
    const answer = await post("draw")
    if (answer && answer.accepted === false) showMessage("Korvane declines the draw")
})
// Resigning, and leaving a game under way for an analysis, are asked once more: a slip
// of the mouse must not end a game.
$("resign").addEventListener("click", () => {
    if (confirm("Resign this game?")) post("resign")
})
$("analyse").addEventListener("click", () => {
    if (view.state && playing() && !confirm("Leave the game for an analysis? It stays unfinished.")) return
    post("analyse", {lines: Number($("line-count").value)})
})
$("line-count").addEventListener("change", () => {
    if (view.state && view.state.analysing) post("analyse", {lines: Number($("line-count").value)})
})
$("stop").addEventListener("click", () => post("stop"))
$("show-engine").addEventListener("change", () => view.state && render(view.state))
$("promote").addEventListener("click", () => post("promote", {node: shownNode()}))
$("delete").addEventListener("click", () => post("delete", {node: shownNode()}))
$("main-line").addEventListener("click", () => post("mainline"))
$("undo").addEventListener("click", () => post("undo"))
$("fen-form").addEventListener("submit", (event) => {
    event.preventDefault()
    post("position", {fen: $("fen").value.trim(), chess960: $("fen-960").checked})
})
$("pgn-form").addEventListener("submit", (event) => {
    event.preventDefault()
    post("pgn", {pgn: $("pgn").value})
})
$("copy-fen").addEventListener("click", async () => {
    $("current-fen").select()
    try {
        await navigator.clipboard.writeText($("current-fen").value)
        showMessage("The FEN is copied")
    } catch (error) {
        showMessage("Select the FEN and copy it (the browser keeps the clipboard from this page)")
    }
})
$("sound").checked = localStorage.getItem("korvane-sound") === "on"
$("sound").addEventListener("change", () => localStorage.setItem("korvane-sound", $("sound").checked ? "on" : "off"))

// ----- The review -----

// The marks a review gives, as PGN's NAGs: an inaccuracy ?!, a mistake ?, a blunder ??; and
// their colours on the graph (style.css gives the move list and the summary the same).
const REVIEW_MARKS = [6, 2, 4]
const REVIEW_COLOURS = {6: "#b7950b", 2: "#d35400", 4: "#c0392b"}
const REVIEW_NAMES = {6: "Inaccuracy", 2: "Mistake", 4: "Blunder"}

const reviewMark = (id) => node(id) ? (node(id).nags || []).find((nag) => REVIEW_MARKS.includes(nag)) : undefined

// The positions of the line shown, the start first (index i: after i moves).
const linePositions = () => [0, ...view.state.moves.map((m) => m.node)]

// The marked moves of the line shown, by their index in linePositions.
function markedIndices() {
    return linePositions().map((id, i) => reviewMark(id) !== undefined ? i : -1).filter((i) => i > 0)
}

// Each marked move of the line a dot of its mark's colour on the graph.
function drawReviewMarks(context, x, y) {
    const scores = view.state.scores
    const positions = linePositions()
    for (const i of markedIndices()) {
        if (scores[i] === null || scores[i] === undefined) continue
        context.fillStyle = REVIEW_COLOURS[reviewMark(positions[i])]
        context.beginPath()
        context.arc(x(i), y(scores[i]), 4.5, 0, 2 * Math.PI)
        context.fill()
    }
}

// The review's buttons, where it stands, each side's accuracy and marks, and the better
// line of the marked move shown.
function renderReview() {
    const state = view.state
    const review = state.review || {}
    const nothing = review.running || playing() || node(0).children.length === 0
    $("review").disabled = nothing
    $("result-review").disabled = nothing
    $("review-stop").disabled = !review.running
    // The review has the engine: an analysis waits for it (the board takes no move, the
    // server lists none meanwhile).
    $("analyse").disabled = !!review.running
    const shownAt = linePositions().indexOf(shownNode())
    const marked = markedIndices()
    $("previous-mistake").disabled = !marked.some((i) => i < shownAt)
    $("next-mistake").disabled = shownAt < 0 || !marked.some((i) => i > shownAt)
    let text = ""
    if (review.running) text = "Reviewing… " + review.searched + " of " + review.total + " positions, " + review.budget + " each"
    else if (review.done && review.stopped) text = "The review stopped after " + review.searched + " of " + review.total + " positions"
    if (review.problem) text += (text ? "; " : "") + review.problem
    $("review-progress").textContent = text
    const summary = $("review-summary")
    summary.hidden = !review.done
    if (review.done) {
        for (const side of ["white", "black"]) {
            const verdict = review[side]
            const cells = summary.querySelectorAll(`tr[data-side="${side}"] td`)
            const figures = verdict && verdict.moves > 0 ?
                [verdict.accuracy.toFixed(1) + "%", verdict.inaccuracies, verdict.mistakes, verdict.blunders] : ["–", "", "", ""]
            figures.forEach((figure, k) => { cells[k].textContent = figure })
        }
    }
    renderBetterLine()
}

// Beside a marked move the review put the engine's better line in as a variation (its
// comment names the better move): shown under the summary, each move a click away, which
// plays the line on the board and keeps the game.
function renderBetterLine() {
    const place = $("review-better")
    place.replaceChildren()
    const shown = shownNode()
    const mark = reviewMark(shown)
    if (mark === undefined) return
    const better = ((node(shown).comment || "").match(/(\S+) was best\./) || [])[1]
    if (!better) return
    place.append(REVIEW_NAMES[mark] + ". Better: ")
    const parent = node(node(shown).parent)
    const start = parent.children.find((id) => id !== shown && node(id).san === better)
    if (start === undefined) {
        place.append(better)
        return
    }
    for (let at = start; at !== undefined; at = node(at).children[0]) {
        const id = at
        const word = document.createElement("span")
        word.className = "move"
        word.textContent = node(id).san
        word.title = "Play the better line up to this move"
        word.addEventListener("click", () => stepTo(id))
        place.append(word)
    }
}

// To the marked move before or after the position shown, on the line shown.
function stepToMark(direction) {
    if (!view.state) return
    const shownAt = linePositions().indexOf(shownNode())
    const marked = markedIndices()
    const target = direction > 0 ? marked.find((i) => i > shownAt) : marked.filter((i) => i < shownAt).pop()
    if (target !== undefined) stepTo(linePositions()[target])
}

function startReview() {
    const depth = $("review-depth").value
    post("review", depth ? {depth: Number(depth)} : {})
}

$("review").addEventListener("click", startReview)
$("result-review").addEventListener("click", startReview)
$("review-stop").addEventListener("click", () => post("reviewstop"))
$("previous-mistake").addEventListener("click", () => stepToMark(-1))
$("next-mistake").addEventListener("click", () => stepToMark(1))

loadState().then((ok) => ok ? listen() : listenLater())
