// The page of `korvane serve` in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. It opens the first address, which leads to a game's own, plays a short
// game by clicking squares (a promotion through the promotion dialog, then a capture),
// watches the engine answer and both clocks run, runs an analysis with three lines and
// watches them deepen, and downloads the game as PGN, which pgn-extract must read.
//
//   node play_and_analyse.mjs KORVANE_BINARY [SCREENSHOT.png]
import {test} from "node:test"
import assert from "node:assert/strict"
import {spawn, spawnSync} from "node:child_process"
import fs from "node:fs"
import os from "node:os"
import path from "node:path"
import puppeteer from "puppeteer-core"

const korvane = path.resolve(process.argv[2] || "build/release/korvane")
const screenshot = process.argv[3]
const START = "4k3/P7/8/8/8/8/p7/R3K3 w - - 0 1"

// `korvane serve` on a port the system chooses, in a folder of its own.
function startServer(folder) {
    const child = spawn(korvane, ["serve", "--port", "0"], {cwd: folder, stdio: ["ignore", "pipe", "inherit"]})
    return new Promise((resolve, reject) => {
        let printed = ""
        const timer = setTimeout(() => reject(new Error("the server printed no address")), 20000)
        child.stdout.on("data", (data) => {
            printed += data
            const address = printed.match(/http:\/\/127\.0\.0\.1:\d+\//)
            if (address) {
                clearTimeout(timer)
                resolve({child, url: address[0]})
            }
        })
        child.on("exit", (code) => reject(new Error("the server ended with " + code)))
    })
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

async function clickSquare(page, square) {
    await page.click(`#board rect[data-square="${square}"]`)
}

async function movesShown(page) {
    return page.$$eval("#moves li:not(.number)", (items) => items.map((item) => item.textContent))
}

async function clockText(page, id) {
    return page.$eval(`#${id} .time`, (element) => element.textContent)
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

test("a game, an analysis and its PGN through the page in Chromium", {timeout: 180000}, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "korvane-browser-"))
    const downloads = path.join(folder, "downloads")
    fs.mkdirSync(downloads)
    const server = await startServer(folder)
    const browser = await puppeteer.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        userDataDir: path.join(folder, "profile"),
        defaultViewport: {width: 1180, height: 900},
        args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync"]
    })
    try {
        const page = await browser.newPage()
        const problems = []
        page.on("pageerror", (error) => problems.push(error.message))
        // The first address leads to a game of the page's own, at its own address.
        await page.goto(server.url, {waitUntil: "load"})
        assert.match(page.url(), /\/game\/[0-9a-f]{16}$/)
        await page.waitForSelector('#board rect[data-square="e2"]')

        // A new game from a position with a pawn about to promote and a pawn to take.
        await page.select("#colour", "white")
        await page.$eval("#minutes", (input) => { input.value = "1" })
        await page.$eval("#increment", (input) => { input.value = "0" })
        await page.$eval("#game-fen", (input, fen) => { input.value = fen }, START)
        await page.click("#start-game")
        await waitUntil("the player's turn", async () =>
            (await page.$eval("#status", (e) => e.textContent)).startsWith("Your move"))
        const before = await clockText(page, "clock-bottom")
        await sleep(1300)
        assert.notEqual(await clockText(page, "clock-bottom"), before, "the player's clock runs")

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
        const clocks = await page.evaluate(async () =>
            (await (await fetch(location.pathname + "/api/state")).json()).clock)
        assert.ok(clocks.black < 60000, "the engine's clock ran while it thought: " + JSON.stringify(clocks))
        assert.equal(clocks.running, "white")

        // Ra1xa2.
        await clickSquare(page, "a1")
        await clickSquare(page, "a2")
        const afterCapture = await waitUntil("the engine's second answer", async () => {
            const moves = await movesShown(page)
            const over = (await page.$eval("#status", (e) => e.textContent)).includes("—")
            return moves.length >= 4 || (moves.length >= 3 && over) ? moves : null
        })
        assert.equal(afterCapture[2], "Rxa2")

        // An analysis with three lines, updated while the page watches; the best line's first
        // move is drawn as an arrow.
        await page.select("#line-count", "3")
        await page.click("#analyse")
        const first = await waitUntil("three lines", async () => {
            const lines = await page.$$eval("#lines .line .figures", (items) => items.map((i) => i.textContent))
            return lines.length === 3 ? lines : null
        })
        await waitUntil("deeper lines", async () => {
            const lines = await page.$$eval("#lines .line .figures", (items) => items.map((i) => i.textContent))
            return lines.length === 3 && lines[0] !== first[0]
        })
        await page.waitForSelector("#board .arrow-info")
        await sleep(500)
        if (screenshot) await page.screenshot({path: screenshot})
        await page.click("#stop")

        // The PGN as the browser downloads it.
        const cdp = await browser.target().createCDPSession()
        await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads})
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
        assert.deepEqual(problems, [], "the page ran without errors")
    } finally {
        await browser.close()
        server.child.kill()
        fs.rmSync(folder, {recursive: true, force: true})
    }
})
