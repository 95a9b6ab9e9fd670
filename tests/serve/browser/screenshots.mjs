// The README's pictures of the page, taken in Debian's Chromium, headless: an analysis at
// desktop size (the Opera Game with a side line, three engine lines, the evaluation bar),
// the same game reviewed, and a game on a phone's screen. Not part of the test run; run it by hand after a change
// to the page's look:
//
//   node screenshots.mjs KORVANE_BINARY DOCS_FOLDER
import {spawn} from "node:child_process"
import fs from "node:fs"
import os from "node:os"
import path from "node:path"
import puppeteer from "puppeteer-core"
import {OPERA_GAME} from "./games.mjs"

const korvane = path.resolve(process.argv[2] || "build/release/korvane")
const docs = path.resolve(process.argv[3] || "docs")
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const folder = fs.mkdtempSync(path.join(os.tmpdir(), "korvane-pictures-"))
const server = spawn(korvane, ["serve", "--port", "0"], {cwd: folder, stdio: ["ignore", "pipe", "inherit"]})
const url = await new Promise((resolve) => {
    let printed = ""
    server.stdout.on("data", (data) => {
        printed += data
        const address = printed.match(/http:\/\/127\.0\.0\.1:\d+\//)
        if (address) resolve(address[0])
    })
})
const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true,
    userDataDir: path.join(folder, "profile"), args: ["--no-sandbox", "--disable-gpu", "--no-first-run"]})
// A desktop-sized page at address with the Opera Game loaded, its forms folded.
async function deskWithOperaGame(address) {
    const page = await browser.newPage()
    await page.setViewport({width: 1180, height: 860})
    await page.goto(address, {waitUntil: "load"})
    await page.waitForFunction(() => !document.querySelector("#status").textContent.startsWith("Connecting"))
    await page.evaluate(() => { document.getElementById("position-panel").open = true })
    await page.$eval("#pgn", (area, text) => { area.value = text }, OPERA_GAME)
    await page.click("#pgn-form button")
    await page.waitForFunction(() => [...document.querySelectorAll("#moves .move")].some((m) => m.textContent === "Rd8#"))
    await page.evaluate(() => { document.getElementById("position-panel").open = false })
    return page
}

try {
    // Desktop: the Opera Game at 10.Nxb5 with 10...Qd7 tried as a side line, analysed.
    const desk = await deskWithOperaGame(url)
    await desk.evaluate(() => [...document.querySelectorAll("#moves .move")].find((m) => m.textContent === "Nxb5").click())
    await sleep(500)
    await desk.click('#board rect[data-square="e7"]')
    await desk.click('#board rect[data-square="d7"]')
    await sleep(500)
    await desk.select("#line-count", "3")
    await desk.click("#analyse")
    await sleep(4000)
    await desk.screenshot({path: path.join(docs, "serve.png")})
    await desk.click("#stop")

    // Desktop: the Opera Game reviewed, shown at its first mistake with the better line.
    const review = await deskWithOperaGame(url.replace(/\/$/, "/new"))
    await review.click("#review")
    await review.waitForFunction(() => !document.querySelector("#review-summary").hidden, {timeout: 120000})
    await review.click("#first")
    await review.waitForFunction(() => !document.querySelector("#next-mistake").disabled)
    await review.click("#next-mistake")
    await sleep(800)
    await review.screenshot({path: path.join(docs, "serve-review.png")})

    // Phone: a game as White, a few moves in.
    const phone = await browser.newPage()
    await phone.setViewport({width: 390, height: 844, isMobile: true})
    await phone.goto(url.replace(/\/$/, "/new"), {waitUntil: "load"})
    await phone.waitForFunction(() => !document.querySelector("#status").textContent.startsWith("Connecting"))
    await phone.evaluate(() => { document.getElementById("new-game-panel").open = true })
    await phone.click('input[name=timing][value=clock]')
    await phone.click("#start-game")
    for (const [from, to] of [["e2", "e4"], ["g1", "f3"], ["f1", "c4"]]) {
        await phone.waitForFunction(() => document.querySelector("#status").textContent.startsWith("Your move"))
        await phone.click(`#board rect[data-square="${from}"]`)
        await phone.click(`#board rect[data-square="${to}"]`)
        await sleep(300)
    }
    await phone.waitForFunction(() => document.querySelector("#status").textContent.startsWith("Your move"))
    await sleep(300)
    await phone.screenshot({path: path.join(docs, "serve-phone.png")})
} finally {
    await browser.close()
    server.kill()
    fs.rmSync(folder, {recursive: true, force: true})
}
