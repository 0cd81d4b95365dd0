// Renders an SVG drawing of ours to PNG files with a transparent background, through Debian's
// chromium. The PNGs are committed beside their drawings; run this again after changing a drawing:
//
//   node scripts/render-svg.mjs src/assets/vorn-character.svg 512=src/assets/vorn-character.png
//   (the window icon: see src/app/icon/render-icons.sh)
import { readFileSync, writeFileSync } from "node:fs";
import { launchChromium } from "./chromium.mjs";

const [svgPath, ...targets] = process.argv.slice(2);
if (!svgPath || targets.length === 0) {
  console.error("usage: render-svg.mjs DRAWING.svg SIZE=OUT.png [SIZE=OUT.png ...]");
  process.exit(2);
}

const svg = readFileSync(svgPath, "utf8");
const browser = await launchChromium();
try {
  for (const target of targets) {
    const [sizeText, outPath] = target.split("=");
    const size = Number(sizeText);
    if (!Number.isInteger(size) || size <= 0 || !outPath) {
      throw new Error(`bad target ${target}`);
    }
    const page = await browser.newPage({ viewport: { width: size, height: size } });
    const sized = svg.replace(/<svg\b/, `<svg style="display:block;width:${size}px;height:${size}px"`);
    await page.setContent(`<html><body style="margin:0;background:transparent">${sized}</body></html>`);
    writeFileSync(outPath, await page.screenshot({ omitBackground: true, type: "png" }));
    await page.close();
  }
} finally {
  await browser.close();
}
