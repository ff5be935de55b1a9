<?php
// PHPRPC clients write UTF-16 strings in the serial form
//   U:<units>:"<units, each a byte below 128 or \XXXX>";
// which PHP's unserialize no longer knows (it was PHP 6's). Before reading,
// each such string becomes the "s" form of its UTF-8 bytes; everything else
// is copied as it stands. The scan follows the serial grammar, so string
// bodies that merely contain "U:" are left alone.

function lv_utf16_to_utf8(array $units): string
{
    $out = '';
    $n = count($units);
    for ($i = 0; $i < $n; $i++) {
        $c = $units[$i];
        if ($c >= 0xD800 && $c < 0xDC00 && $i + 1 < $n && $units[$i + 1] >= 0xDC00 && $units[$i + 1] < 0xE000) {
            $c = 0x10000 + (($c - 0xD800) << 10) + ($units[$i + 1] - 0xDC00);
            $i++;
        } elseif ($c >= 0xD800 && $c < 0xE000) {
            $c = 0xFFFD;
        }
        if ($c < 0x80) {
            $out .= chr($c);
        } elseif ($c < 0x800) {
            $out .= chr(0xC0 | ($c >> 6)) . chr(0x80 | ($c & 0x3F));
        } elseif ($c < 0x10000) {
            $out .= chr(0xE0 | ($c >> 12)) . chr(0x80 | (($c >> 6) & 0x3F)) . chr(0x80 | ($c & 0x3F));
        } else {
            $out .= chr(0xF0 | ($c >> 18)) . chr(0x80 | (($c >> 12) & 0x3F))
                . chr(0x80 | (($c >> 6) & 0x3F)) . chr(0x80 | ($c & 0x3F));
        }
    }
    return $out;
}

// The serial text with every "U" string rewritten, or null when the text is
// not well formed (unserialize then reports it on the original).
function lv_widen_u(string $in): ?string
{
    $out = '';
    $n = strlen($in);
    $i = 0;
    while ($i < $n) {
        $tag = $in[$i];
        if ($tag === '}') {
            $out .= '}';
            $i++;
            continue;
        }
        if ($tag === 'N') {
            $out .= 'N;';
            $i += 2;
            continue;
        }
        if (strpos('bidrR', $tag) !== false) {
            $end = strpos($in, ';', $i);
            if ($end === false) {
                return null;
            }
            $out .= substr($in, $i, $end + 1 - $i);
            $i = $end + 1;
            continue;
        }
        if ($tag === 'a') {
            $end = strpos($in, '{', $i);
            if ($end === false) {
                return null;
            }
            $out .= substr($in, $i, $end + 1 - $i);
            $i = $end + 1;
            continue;
        }
        if (!preg_match('/\G([sSUOC]):(\d+):"/', $in, $m, 0, $i)) {
            return null;
        }
        $count = (int)$m[2];
        $body = $i + strlen($m[0]);
        if ($tag === 's') {
            $end = $body + $count + 2; // the closing quote and ";"
            if ($end > $n) {
                return null;
            }
            $out .= substr($in, $i, $end - $i);
            $i = $end;
        } elseif ($tag === 'S' || $tag === 'U') {
            $units = [];
            $p = $body;
            for ($k = 0; $k < $count; $k++) {
                if ($p >= $n) {
                    return null;
                }
                if ($in[$p] === '\\') {
                    $width = $tag === 'S' ? 2 : 4;
                    $units[] = hexdec(substr($in, $p + 1, $width));
                    $p += 1 + $width;
                } else {
                    $units[] = ord($in[$p]);
                    $p++;
                }
            }
            if (substr($in, $p, 2) !== '";') {
                return null;
            }
            if ($tag === 'S') {
                $out .= substr($in, $i, $p + 2 - $i);
            } else {
                $text = lv_utf16_to_utf8($units);
                $out .= 's:' . strlen($text) . ':"' . $text . '";';
            }
            $i = $p + 2;
        } else {
            // O:<n>:"<name>":<count>:{   or   C:<n>:"<name>":<length>:{<data>}
            $name = $body + $count;
            if (!preg_match('/\G":(\d+):\{/', $in, $h, 0, $name)) {
                return null;
            }
            $end = $name + strlen($h[0]);
            if ($tag === 'C') {
                $end += (int)$h[1] + 1; // the data and "}"
                if ($end > $n) {
                    return null;
                }
            }
            $out .= substr($in, $i, $end - $i);
            $i = $end;
        }
    }
    return $out;
}

// unserialize() that also reads "U" strings.
function lv_unserialize(string $text, array $options = [])
{
    $wide = strpos($text, 'U:') === false ? $text : lv_widen_u($text);
    return unserialize($wide ?? $text, $options);
}
