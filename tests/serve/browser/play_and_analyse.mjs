// The page of `korvane serve` in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. One browser, a server of its own for each case:
// - a short game by clicking squares (a promotion through the promotion dialog, then a
//   capture), the engine answering and both clocks running, the engine's thinking hidden
//   until asked for, then an analysis with three lines deepening and the game downloaded
//   as PGN, which pgn-extract must read;
// - a move clicked in an engine line becomes a side line and keeps the game, and Undo
//   takes it back;
// - the board's basics: flip, the arrow keys through the moves, the evaluation bar, the
//   last move and a king in check marked; after a mate the other lines of an analysis
//   still deepen;
// - premoves: one made in the engine's turn is played on its reply, an illegal one is
//   dropped with a word on the page, Escape cancels one;
// - on a phone's screen the board stays in view move after move, with the sound on;
// - with a time for each move, the player has no clock to lose on;
// - a server restarted under the page is followed without a reload;
// - the Review of a short game with a blunder: the graph drawn with the blunder's mark,
//   the move marked in the list, each side's accuracy, the next-mistake button stepping
//   to it, its better line played as a variation, and the download holding the review;
// and in every case no error on the browser's console (a missing favicon included).
//
//   node play_and_analyse.mjs KORVANE_BINARY [SCREENSHOT.png]
import {test} from "node:test"
import assert from "node:assert/strict"
import {spawn, spawnSync} from "node:child_process"
import fs from "node:fs"
import net from "node:net"
import os from "node:os"
import path from "node:path"
import puppeteer from "puppeteer-core"
import {OPERA_GAME} from "./games.mjs"

const korvane = path.resolve(process.argv[2] || "build/release/korvane")
const screenshot = process.argv[3]
const PROMOTION_START = "4k3/P7/8/8/8/8/p7/R3K3 w - - 0 1"
// Kings and pawns: out of the book, so the engine takes its time over each reply.
const PAWNS_START = "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// `korvane serve` on the given port (0: one the system chooses), in a folder of its own.
function startServer(folder, port = 0) {
    const child = spawn(korvane, ["serve", "--port", String(port)], {cwd: folder, stdio: ["ignore", "pipe", "inherit"]})
    return new Promise((resolve, reject) => {
        let printed = ""
        const timer = setTimeout(() => reject(new Error("the server printed no address")), 20000)
        child.stdout.on("data", (data) => {
            printed += data
            const address = printed.match(/http:\/\/127\.0\.0\.1:(\d+)\//)
            if (address) {
                clearTimeout(timer)
                resolve({child, url: address[0], port: Number(address[1])})
            }
        })
        child.on("exit", (code) => reject(new Error("the server ended with " + code)))
    })
}

function stopServer(server) {
    return new Promise((resolve) => {
        if (server.child.exitCode !== null || server.child.signalCode !== null) return resolve()
        server.child.removeAllListeners("exit")
        server.child.on("exit", resolve)
        server.child.kill()
    })
}

// A port nobody listens on now.
function freePort() {
    return new Promise((resolve) => {
        const probe = net.createServer().listen(0, "127.0.0.1", () => {
            const port = probe.address().port
            probe.close(() => resolve(port))
        })
    })
}

// Waits until condition() holds, polling; fails with what was last seen.
async function waitUntil(what, condition, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs
    let seen
    while (Date.now() < deadline) {
        seen = await condition()
        if (seen) return seen
        await sleep(100)
    }
    assert.fail("timed out waiting for " + what)
}

// A new tab that notes every error the page or the browser's console reports (a file the
// page asks for and does not get is one).
async function openPage(browser, url, viewport = {width: 1180, height: 900}) {
    const page = await browser.newPage()
    // A page in a background tab gets no animation frames, and the board finishes a move
    // only on one: the tab under test is the one in front.
    await page.bringToFront()
    await page.setViewport(viewport)
    page.problems = []
    // Resign and leaving a game for an analysis ask first; the test says yes.
    page.dialogs = []
    page.on("dialog", async (dialog) => {
        page.dialogs.push(dialog.message())
        await dialog.accept()
    })
    page.on("pageerror", (error) => page.problems.push(error.message))
    // The tones the page plays, counted (the sound on each move).
    await page.evaluateOnNewDocument(() => {
        window.tonesPlayed = 0
        const start = OscillatorNode.prototype.start
        OscillatorNode.prototype.start = function (...args) {
            ++window.tonesPlayed
            return start.apply(this, args)
        }
    })
    page.on("console", (message) => {
        if (message.type() === "error") page.problems.push(message.text() + " " + JSON.stringify(message.location()))
    })
    await page.goto(url, {waitUntil: "load"})
    await page.waitForSelector('#board rect[data-square="e2"]')
    // The board takes moves once the page has the server's state.
    await page.waitForFunction(() => !document.querySelector("#status").textContent.startsWith("Connecting"))
    return page
}

async function clickSquare(page, square) {
    // The board redraws its squares as a state arrives; a click that falls between the old
    // square and the new one finds no element and is made again.
    for (let attempt = 1; ; ++attempt) {
        try {
            await page.click(`#board rect[data-square="${square}"]`)
            return
        } catch (error) {
            if (attempt === 5 || !/not clickable|not an Element|detached/.test(error.message)) throw error
            await new Promise((resolve) => setTimeout(resolve, 100))
        }
    }
}

// The moves of the list, side lines included, in the list's order (the list of the page
// before side lines had items of its own).
async function movesShown(page) {
    return page.$$eval("#moves .move, #moves li:not(.number)", (items) => items.map((item) => item.textContent))
}

async function clockShown(page, where) {
    return page.$eval(`#player-${where} .clock, #clock-${where} .time`, (e) => e.textContent)
}

// Opens a folded part of the page.
async function unfold(page, id) {
    await page.evaluate((id) => { const panel = document.getElementById(id); if (panel) panel.open = true }, id)
}

async function statusText(page) {
    return page.$eval("#status", (e) => e.textContent)
}

async function serverState(page) {
    return page.evaluate(async () => (await (await fetch(location.pathname + "/api/state")).json()))
}

// The depth of each engine line shown.
async function lineDepths(page) {
    const figures = await page.$$eval("#lines .line .figures", (items) => items.map((i) => i.textContent))
    return figures.map((text) => Number((text.match(/depth (\d+)/) || [0, -1])[1]))
}

async function pastePgn(page, pgn) {
    await unfold(page, "position-panel")
    await page.$eval("#pgn", (area, text) => { area.value = text }, pgn)
    await page.click("#pgn-form button")
}

// A page of the server with Morphy's Opera Game loaded, to its last move.
async function openOperaGame(browser, server) {
    const page = await openPage(browser, server.url)
    await pastePgn(page, OPERA_GAME)
    await waitUntil("the loaded game", async () => (await movesShown(page)).includes("Rd8#"))
    return page
}

async function newGame(page, {colour = "white", minutes, increment, secondsPerMove, fen}) {
    await unfold(page, "new-game-panel")
    await page.select("#colour", colour)
    if (secondsPerMove) {
        await page.click('input[name=timing][value=move]')
        await page.$eval("#seconds-per-move", (input, value) => { input.value = value }, String(secondsPerMove))
    } else {
        await page.click('input[name=timing][value=clock]')
        await page.$eval("#minutes", (input, value) => { input.value = value }, String(minutes))
        await page.$eval("#increment", (input, value) => { input.value = value }, String(increment))
    }
    await page.$eval("#game-fen", (input, value) => { input.value = value }, fen || "")
    await page.click("#start-game")
}

// Every case with a server and a folder of its own, in one browser.
test("the page of korvane serve in Chromium", {timeout: 170000}, async (t) => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "korvane-browser-"))
    const browser = await puppeteer.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        userDataDir: path.join(folder, "profile"),
        args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync"]
    })
    const servers = []
    const serve = async (port = 0) => {
        const server = await startServer(folder, port)
        servers.push(server)
        return server
    }
    try {
        await t.test("a game, an analysis and its PGN", async () => {
            const server = await serve()
            const page = await openPage(browser, server.url)
            // The first address leads to a game of the page's own, at its own address.
            assert.match(page.url(), /\/game\/[0-9a-f]{16}$/)

            // A new game from a position with a pawn about to promote and a pawn to take.
            await newGame(page, {minutes: 1, increment: 0, fen: PROMOTION_START})
            await waitUntil("the player's turn", async () => (await statusText(page)).startsWith("Your move"))

            // a7-a8, a queen chosen in the promotion dialog.
            await clickSquare(page, "a7")
            await page.waitForSelector(".marker-dot")  // the legal moves are marked
            await clickSquare(page, "a8")
            await page.waitForSelector('.promotion-dialog-button[data-piece="wq"]', {visible: true})
            await page.click('.promotion-dialog-button[data-piece="wq"]')
            const afterPromotion = await waitUntil("the engine's answer", async () => {
                const moves = await movesShown(page)
                return moves.length >= 2 ? moves : null
            })
            assert.equal(afterPromotion[0], "a8=Q+")
            // The engine's line and score are its own during a game, until the player asks.
            assert.equal(await page.$$eval("#lines .line", (lines) => lines.length), 0)
            assert.ok(await page.$eval("#eval-bar", (bar) => bar.hidden), "no evaluation bar during a game")
            // Both sides have moved: from now on the clock of the side to move runs.
            const before = await clockShown(page, "bottom")
            await sleep(1300)
            assert.notEqual(await clockShown(page, "bottom"), before, "the player's clock runs")
            assert.equal((await serverState(page)).clock.running, "white")

            // Ra1xa2.
            await clickSquare(page, "a1")
            await clickSquare(page, "a2")
            const afterCapture = await waitUntil("the engine's second answer", async () => {
                const moves = await movesShown(page)
                const over = (await statusText(page)).includes("—")
                return moves.length >= 4 || (moves.length >= 3 && over) ? moves : null
            })
            assert.equal(afterCapture[2], "Rxa2")

            // An analysis with three lines, updated while the page watches; each line's
            // first move is drawn as an arrow, the best one brightest.
            await page.select("#line-count", "3")
            await page.click("#analyse")
            const first = await waitUntil("three lines", async () => {
                const depths = await lineDepths(page)
                return depths.length === 3 ? depths : null
            })
            await waitUntil("deeper lines", async () => (await lineDepths(page))[0] > first[0])
            await page.waitForSelector("#board .arrow-line-1")
            await sleep(500)
            if (screenshot) await page.screenshot({path: screenshot})
            await page.click("#stop")

            // The PGN as the browser downloads it.
            const downloads = path.join(folder, "downloads")
            const cdp = await browser.target().createCDPSession()
            await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads})
            await unfold(page, "position-panel")
            await page.click("#download")
            const file = path.join(downloads, "korvane-game.pgn")
            await waitUntil("the download", async () => fs.existsSync(file) && fs.statSync(file).size > 0)
            const pgn = fs.readFileSync(file, "utf8")
            assert.match(pgn, /\[Event "Korvane web game"\]/)
            assert.match(pgn, /\[FEN "4k3\/P7\/8\/8\/8\/8\/p7\/R3K3 w - - 0 1"\]/)
            assert.match(pgn, /\[TimeControl "60"\]/)
            assert.match(pgn, /\[EngineStrength "full"\]/)
            assert.match(pgn, /1\. a8=Q\+ \S+ 2\. Rxa2/)
            const extract = fs.existsSync("/usr/games/pgn-extract") ? "/usr/games/pgn-extract" : "pgn-extract"
            const read = spawnSync(extract, ["-s", "--nocomments", "-Wsan", file], {encoding: "utf8"})
            assert.equal(read.status, 0, read.stderr)
            assert.doesNotMatch(read.stderr, /rror|llegal/)
            assert.match(read.stdout, /a8=Q\+/)
            assert.deepEqual(page.problems, [], "the page ran without errors")
        })

        await t.test("a move of an engine line becomes a side line and keeps the game", async () => {
            const page = await openOperaGame(browser, await serve())
            const game = await movesShown(page)
            // The opening is named (ECO code and name, from pgn-extract's list).
            assert.match(await page.$eval("#opening", (e) => e.textContent), /^C4\d .*Philidor/)
            // To 10.Nxb5 by the move list, and two lines from there: one of them begins
            // with another move than the game's 10...cxb5.
            await page.evaluate(() => [...document.querySelectorAll("#moves .move, #moves li")]
                .find((item) => item.textContent === "Nxb5").click())
            await waitUntil("10.Nxb5 on the board", async () => (await serverState(page)).ply === 19)
            await page.select("#line-count", "2")
            await page.click("#analyse")
            await waitUntil("two lines", async () => (await lineDepths(page)).length === 2)
            const played = await page.evaluate(() => {
                const first = [...document.querySelectorAll("#lines .line")].map((line) => line.querySelector(".move"))
                const other = first.find((move) => move.textContent !== "cxb5")
                other.click()
                return other.textContent
            })
            const after = await waitUntil("the line's move played", async () => {
                const moves = await movesShown(page)
                return moves.join(" ") !== game.join(" ") ? moves : null
            })
            for (const move of game.slice(19)) assert.ok(after.includes(move), move + " is still in the game")
            assert.equal(after.length, game.length + 1)
            assert.ok(await page.$$eval("#moves .variation .move", (moves, san) => moves.some((m) => m.textContent === san),
                played), played + " is a side line")
            // Undo takes the side line back; the game is as it was.
            await page.click("#undo")
            await waitUntil("the side line gone", async () => (await movesShown(page)).join(" ") === game.join(" "))
            await page.click("#stop")
            assert.deepEqual(page.problems, [], "the page ran without errors")
        })

        await t.test("flip, the arrow keys, the evaluation bar and the marks of the last move", async () => {
            const page = await openOperaGame(browser, await serve())
            const fen = () => page.$eval("#current-fen", (input) => input.value)
            const finalFen = await fen()
            // The last move, 17.Rd8#, is marked, and so is the king it mates.
            assert.equal(await page.$$eval("#board .marker-last-move", (marks) => marks.length), 2)
            assert.equal(await page.$$eval("#board .marker-check", (marks) => marks.length), 1)
            await page.keyboard.press("ArrowLeft")
            await waitUntil("one move back", async () => (await serverState(page)).ply === 32)
            await page.keyboard.press("Home")
            // The board and its FEN box follow the server's state as it arrives.
            await waitUntil("the start's FEN", async () =>
                /^rnbqkbnr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/RNBQKBNR w KQkq - 0 1$/.test(await fen()))
            await page.keyboard.press("ArrowRight")
            await waitUntil("1.e4", async () => (await serverState(page)).ply === 1)
            await page.keyboard.press("End")
            await waitUntil("the end", async () => (await fen()) === finalFen)
            // Flip turns the board: a1 is at the top.
            const rankOfA1 = () => page.$eval('#board rect[data-square="a1"]', (square) => square.getBoundingClientRect().y)
            const rankOfA8 = () => page.$eval('#board rect[data-square="a8"]', (square) => square.getBoundingClientRect().y)
            assert.ok(await rankOfA1() > await rankOfA8())
            // The board redraws itself turned round a moment later.
            await page.click("#flip")
            await waitUntil("the board flipped", async () => await rankOfA1() < await rankOfA8(), 5000)
            await page.keyboard.press("f")
            await waitUntil("the board turned back", async () => await rankOfA1() > await rankOfA8(), 5000)
            // An analysis shows the evaluation bar.
            await page.keyboard.press("ArrowLeft")
            await page.select("#line-count", "1")
            await page.click("#analyse")
            await page.waitForSelector("#eval-bar:not([hidden])")
            await waitUntil("a score on the bar", async () =>
                (await page.$eval("#eval-bar .label", (label) => label.textContent)) !== "")

            // After a mate in one the other lines go on deepening.
            await page.$eval("#fen", (input) => { input.value = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1" })
            await page.click("#fen-form button")
            await page.select("#line-count", "3")
            await page.click("#analyse")
            await waitUntil("three lines at depth 8 or more", async () => {
                const depths = await lineDepths(page)
                return depths.length === 3 && depths.every((depth) => depth >= 8)
            }, 20000)
            await page.click("#stop")
            assert.deepEqual(page.problems, [], "the page ran without errors")
        })

        await t.test("a premove is played on the engine's reply, an illegal one is dropped", async () => {
            const server = await serve()
            const page = await openPage(browser, server.url)
            await newGame(page, {secondsPerMove: 2, fen: PAWNS_START})
            await waitUntil("the player's turn", async () => (await statusText(page)).startsWith("Your move"))
            const premoveMarks = () => page.$$eval("#board .marker-premove", (marks) => marks.length)
            const thinking = async () => (await statusText(page)).startsWith("Korvane is thinking")
            const movesOnServer = async () => (await serverState(page)).moves.length
            // While the engine thinks (once the board has drawn the last move, when it takes
            // the next), a premove from one square to another: its squares marked.
            const premove = async (from, to, message) => {
                await waitUntil("the engine thinking", thinking)
                await sleep(300)
                await clickSquare(page, from)
                await clickSquare(page, to)
                assert.equal(await premoveMarks(), 2, message)
            }

            // 1.e4, and while the engine thinks d2-d4 as a premove: marked, then played as
            // soon as the reply is there.
            await clickSquare(page, "e2")
            await clickSquare(page, "e4")
            await premove("d2", "d4", "the premove's squares are marked")
            assert.equal(await movesOnServer(), 1, "the premove waits for the reply")
            const played = await waitUntil("the premove played", async () => {
                const moves = await movesShown(page)
                return moves.length >= 3 ? moves : null
            })
            assert.equal(played[2], "d4")
            assert.equal(await premoveMarks(), 0)

            // A pawn's capture on an empty square is no move after any reply: dropped, the
            // page says so, and the game stays at the engine's reply with the player to move.
            await premove("h2", "g3")
            await waitUntil("the dropped premove told", async () =>
                /premove .* dropped/.test(await page.$eval("#message", (m) => m.textContent)))
            await sleep(500)
            const after = await serverState(page)
            assert.equal(after.moves.length, 4)
            assert.equal(after.engineThinking, false)
            assert.equal((await movesShown(page)).length, 4)
            assert.equal(await premoveMarks(), 0)
            assert.ok(!(await page.$eval("#message", (m) => m.className)).includes("error"), "told quietly")

            // Escape takes a premove back before the reply comes.
            await clickSquare(page, "a2")
            await clickSquare(page, "a3")
            await premove("b2", "b4")
            await page.keyboard.press("Escape")
            assert.equal(await premoveMarks(), 0)
            await waitUntil("the reply", async () => (await statusText(page)).startsWith("Your move"))
            await sleep(500)
            assert.equal(await movesOnServer(), 6, "no premove sent")
            assert.equal(await page.evaluate(() => window.tonesPlayed), 0, "no sound unless asked for")
            assert.deepEqual(page.problems, [], "the page ran without errors")
            await page.close()
        })

        await t.test("on a phone the board stays in view move after move", async () => {
            const server = await serve()
            const page = await openPage(browser, server.url, {width: 390, height: 844, isMobile: true, hasTouch: false})
            // The sound on each move, turned on: a tone for each move and no error.
            await unfold(page, "settings-panel")
            await page.click("#sound")
            await page.evaluate(() => window.scrollTo({top: 0}))
            const inView = async () => page.evaluate(() => {
                const box = document.querySelector("#board").getBoundingClientRect()
                return window.scrollY === 0 && box.top >= 0 && box.bottom <= window.innerHeight &&
                    box.left >= 0 && box.right <= window.innerWidth
            })
            assert.ok(await inView(), "the board is in view at the start")
            for (const [from, to] of [["e2", "e4"], ["e7", "e5"], ["g1", "f3"], ["b8", "c6"], ["f1", "c4"]]) {
                const count = (await movesShown(page)).length
                await clickSquare(page, from)
                await clickSquare(page, to)
                await waitUntil(from + to, async () => (await movesShown(page)).length === count + 1)
                assert.ok(await inView(), "the board is in view after " + from + to)
            }
            assert.ok(await page.evaluate(() => window.tonesPlayed) >= 5, "a tone for each move")
            // The page remembers the setting.
            await page.reload({waitUntil: "load"})
            await page.waitForSelector('#board rect[data-square="e2"]')
            assert.ok(await page.$eval("#sound", (box) => box.checked), "the sound is still on")
            assert.deepEqual(page.problems, [], "the page ran without errors")
        })

        await t.test("with a time for each move the player has no clock to lose on", async () => {
            const server = await serve()
            const page = await openPage(browser, server.url)
            await newGame(page, {secondsPerMove: 1})
            await waitUntil("the player's turn", async () => (await statusText(page)).startsWith("Your move"))
            await sleep(1500)
            const state = await serverState(page)
            assert.equal(state.over, false, "the player did not lose on time: " + state.reason)
            assert.notEqual(state.clock.running, "white")
            assert.doesNotMatch(await clockShown(page, "bottom"), /0:0\d/)
            assert.deepEqual(page.problems, [], "the page ran without errors")
        })

        await t.test("a review marks the blunder, draws the graph and steps to the mistake", async () => {
            const server = await serve()
            const page = await openPage(browser, server.url)
            await pastePgn(page, "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0")
            await waitUntil("the game loaded", async () => (await movesShown(page)).length === 7)
            await page.click("#review")
            await page.waitForFunction(() => !document.querySelector("#review-summary").hidden, {timeout: 30000})
            // The blunder, 3...Nf6??, is marked in its colour in the list (the first Nf6 is
            // the game's, the second the better line's).
            const marks = await page.$$eval("#moves .move", (items) => items.map((item) =>
                [item.textContent, [...item.querySelectorAll(".nag")].map((nag) => nag.className)]))
            const blunder = marks.find(([text]) => text.startsWith("Nf6"))
            assert.deepEqual(blunder[1], ["nag nag-4"], JSON.stringify(marks))
            assert.equal(marks.filter(([, nags]) => nags.length > 0).length, 1, JSON.stringify(marks))
            const colour = await page.$eval("#moves .nag-4", (nag) => getComputedStyle(nag).color)
            assert.equal(colour, "rgb(192, 57, 43)")
            // Each side's accuracy, and Black's one blunder.
            const rows = await page.$$eval("#review-summary tbody tr", (items) =>
                items.map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent)))
            assert.match(rows[0][0], /^\d+\.\d%$/)
            assert.match(rows[1][0], /^\d+\.\d%$/)
            assert.deepEqual(rows[1].slice(1), ["0", "0", "1"])
            assert.ok(parseFloat(rows[1][0]) < parseFloat(rows[0][0]), JSON.stringify(rows))
            // The graph: the scores' line, and the blunder's dot in its colour.
            const drawn = await page.$eval("#graph", (canvas) => {
                const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data
                let line = 0, blunder = 0
                for (let i = 0; i < pixels.length; i += 4) {
                    const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]]
                    if (r === 0x2b && g === 0x6c && b === 0xb0) ++line
                    if (r === 0xc0 && g === 0x39 && b === 0x2b) ++blunder
                }
                return {line, blunder}
            })
            assert.ok(drawn.line > 50 && drawn.blunder > 10, JSON.stringify(drawn))
            // From the start, the next mistake is the blunder.
            await page.click("#first")
            await waitUntil("the start", async () => (await serverState(page)).node === 0)
            await waitUntil("the button on", async () => !(await page.$eval("#next-mistake", (b) => b.disabled)))
            await page.click("#next-mistake")
            await waitUntil("the blunder shown", async () =>
                (await page.$eval("#moves .move.current", (m) => m.textContent).catch(() => "")).startsWith("Nf6"))
            assert.ok(await page.$eval("#previous-mistake", (b) => b.disabled), "no mistake before the first")
            // Its better line is offered; a click plays it as a variation and keeps the game.
            const better = await page.$eval("#review-better", (place) => place.textContent)
            assert.match(better, /^Blunder\. Better: \S+/)
            const first = await page.$eval("#review-better .move", (move) => move.textContent)
            await page.click("#review-better .move")
            await waitUntil("the better line shown", async () => {
                const state = await serverState(page)
                return state.moves[5] && state.moves[5].san === first && state.node !== 6
            })
            const state = await serverState(page)
            assert.equal(state.tree[state.tree[6].parent].children[0], 6, "the game's line stays the main line")
            const pgn = await page.evaluate(async () => (await fetch(location.pathname + "/api/pgn")).text())
            assert.match(pgn, /Nf6\s\$4/)
            assert.match(pgn, /\[%eval #1\]/)
            assert.deepEqual(page.problems, [], "the page ran without errors")
        })

        await t.test("a server restarted under the page is followed without a reload", async () => {
            const port = await freePort()
            const first = await serve(port)
            const page = await openPage(browser, first.url)
            await clickSquare(page, "e2")
            await clickSquare(page, "e4")
            await waitUntil("1.e4", async () => (await movesShown(page)).length === 1)
            await stopServer(first)
            await waitUntil("the page noticing", async () => (await statusText(page)).includes("onnection"))
            // A click while the server is down is told on the page, and nothing throws. The
            // board now and then drops the first move begun as the connection is lost (a
            // user makes it again), so the move is tried up to three times.
            const saysSo = async () => (await page.$eval("#message", (m) => m.textContent)).includes("cannot be reached")
            for (let attempt = 1; attempt <= 3 && !(await saysSo()); ++attempt) {
                await clickSquare(page, "e7")
                await clickSquare(page, "e5")
                const until = Date.now() + 5000
                while (Date.now() < until && !(await saysSo())) await new Promise((resolve) => setTimeout(resolve, 100))
            }
            await waitUntil("the page saying so", saysSo)
            await serve(port)
            await waitUntil("the new server's board", async () =>
                !(await statusText(page)).includes("onnection") && (await movesShown(page)).length === 1, 20000)
            // The page plays on with the new server.
            await clickSquare(page, "e7")
            await clickSquare(page, "e5")
            await waitUntil("1...e5 on the new server", async () => (await movesShown(page)).length === 2)
            // The failed request of the click while the server was down is the one error.
            const others = page.problems.filter((problem) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(problem))
            assert.deepEqual(others, [], "the page ran without other errors")
        })
    } finally {
        await browser.close()
        for (const server of servers) await stopServer(server)
        fs.rmSync(folder, {recursive: true, force: true})
    }
})
