// What the tests of exported sites share: comparing canvas pixels, and named checks with their results.
export function samePixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${a.width}x${a.height}, expected ${b.width}x${b.height}`;
  if (a.rgba.equals(b.rgba)) return '';
  let n = 0, first = -1;
  for (let i = 0; i < a.rgba.length; i += 4)
    if (a.rgba.readUInt32LE(i) !== b.rgba.readUInt32LE(i)) { n++; if (first < 0) first = i / 4; }
  return `${n} pixels differ, the first at (${first % a.width}, ${Math.floor(first / a.width)})`;
}

export const results = [];
// WEB_TEST_ONLY=REGEX runs only the checks whose names match it (a few, while working on them).
const only = process.env.WEB_TEST_ONLY ? new RegExp(process.env.WEB_TEST_ONLY) : null;
export async function check(name, body) {
  if (only && !only.test(name)) return;
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok      ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAILED  ${name}: ${e.message}`);
  }
}
