'use strict';
// Candidate names from their CP932 bytes to text, as the program converts
// them. The browser's Shift_JIS decoder gives each character; where it and
// the program part ways, the tables below hold the program's answer (the
// test of the page compares the two over every lead byte and trail byte).

// Single bytes the browser decodes otherwise: byte -> text. The browser
// takes 80 for U+0080; the program's CP932 has no character there.
const Cp932Singles = { 0x80: '\ufffd' };
// Two-byte codes the browser decodes otherwise: (lead << 8 | trail) -> text,
// or null where the program takes the pair for no character.
const Cp932Pairs = {};

const Cp932Decoder = new TextDecoder('shift_jis');

// One character of the browser's, or null when the bytes are none.
function browserCharacter(bytes) {
  const text = Cp932Decoder.decode(bytes);
  if (text.includes('\ufffd')) return null;
  return [...text].length === 1 ? text : null;
}

function cp932Single(byte) {
  if (byte in Cp932Singles) return Cp932Singles[byte];
  if (byte < 0x80) return String.fromCharCode(byte);
  const text = browserCharacter(new Uint8Array([byte]));
  return text === null ? '\ufffd' : text;
}

function cp932Pair(lead, trail) {
  const code = (lead << 8) | trail;
  if (code in Cp932Pairs) return Cp932Pairs[code];
  return browserCharacter(new Uint8Array([lead, trail]));
}

// An invalid lead byte, or one whose trail is missing or wrong, becomes
// U+FFFD alone, so the byte after it is read again.
function decodeCp932(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length;) {
    const byte = bytes[i];
    if (byte >= 0x80 && i + 1 < bytes.length) {
      const pair = cp932Pair(byte, bytes[i + 1]);
      if (pair !== null) {
        text += pair;
        i += 2;
        continue;
      }
    }
    text += cp932Single(byte);
    i += 1;
  }
  return text;
}
