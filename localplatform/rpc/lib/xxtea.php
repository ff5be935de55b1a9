<?php
// XXTEA (corrected block TEA) as the PHPRPC protocol uses it: the data is
// packed little-endian into 32-bit words with its byte length as an extra
// last word; the key is the first 16 bytes, zero-padded.

const LV_XXTEA_DELTA = 0x9E3779B9;

function lv_xxtea_words(string $s, bool $withLength): array
{
    $len = strlen($s);
    $padded = str_pad($s, ($len + 3) & ~3, "\0");
    $v = $padded === '' ? [] : array_values(unpack('V*', $padded));
    if ($withLength) {
        $v[] = $len;
    }
    return $v;
}

function lv_xxtea_bytes(array $v, bool $withLength)
{
    $count = count($v);
    $n = $count << 2;
    if ($withLength) {
        $n -= 4;
        $m = $v[$count - 1];
        // More than three bytes of padding, or more bytes than there are:
        // not our data, or not our key.
        if ($m < $n - 3 || $m > $n) {
            return false;
        }
        $n = $m;
        array_pop($v);
    }
    $s = '';
    foreach ($v as $w) {
        $s .= pack('V', $w);
    }
    return substr($s, 0, $n);
}

function lv_xxtea_key(string $key): array
{
    return lv_xxtea_words(substr(str_pad($key, 16, "\0"), 0, 16), false);
}

function lv_xxtea_encrypt(string $data, string $key): string
{
    if ($data === '') {
        return '';
    }
    return lv_xxtea_bytes(lv_xxtea_encrypt_words(lv_xxtea_words($data, true), $key), false);
}

// Enciphers words that already end in their length word (two at least).
function lv_xxtea_encrypt_words(array $v, string $key): array
{
    $k = lv_xxtea_key($key);
    $n = count($v) - 1;
    $z = $v[$n];
    $sum = 0;
    for ($q = 6 + intdiv(52, $n + 1); $q > 0; $q--) {
        $sum = ($sum + LV_XXTEA_DELTA) & 0xFFFFFFFF;
        $e = ($sum >> 2) & 3;
        for ($p = 0; $p < $n; $p++) {
            $y = $v[$p + 1];
            // The mixing function written out: a call per word costs more than the word.
            $mx = (((($z >> 5) ^ (($y << 2) & 0xFFFFFFFF)) + (($y >> 3) ^ (($z << 4) & 0xFFFFFFFF)))
                ^ (($sum ^ $y) + ($k[($p & 3) ^ $e] ^ $z))) & 0xFFFFFFFF;
            $z = $v[$p] = ($v[$p] + $mx) & 0xFFFFFFFF;
        }
        $y = $v[0];
        $mx = (((($z >> 5) ^ (($y << 2) & 0xFFFFFFFF)) + (($y >> 3) ^ (($z << 4) & 0xFFFFFFFF)))
            ^ (($sum ^ $y) + ($k[($n & 3) ^ $e] ^ $z))) & 0xFFFFFFFF;
        $z = $v[$n] = ($v[$n] + $mx) & 0xFFFFFFFF;
    }
    return $v;
}

// The plain bytes, or false when the data cannot be ours under this key.
function lv_xxtea_decrypt(string $data, string $key)
{
    if ($data === '') {
        return '';
    }
    if (strlen($data) % 4 !== 0 || strlen($data) < 8) {
        return false;
    }
    $v = lv_xxtea_words($data, false);
    $k = lv_xxtea_key($key);
    $n = count($v) - 1;
    $y = $v[0];
    $q = 6 + intdiv(52, $n + 1);
    $sum = ($q * LV_XXTEA_DELTA) & 0xFFFFFFFF;
    while ($sum !== 0) {
        $e = ($sum >> 2) & 3;
        for ($p = $n; $p > 0; $p--) {
            $z = $v[$p - 1];
            $mx = (((($z >> 5) ^ (($y << 2) & 0xFFFFFFFF)) + (($y >> 3) ^ (($z << 4) & 0xFFFFFFFF)))
                ^ (($sum ^ $y) + ($k[($p & 3) ^ $e] ^ $z))) & 0xFFFFFFFF;
            $y = $v[$p] = ($v[$p] - $mx) & 0xFFFFFFFF;
        }
        $z = $v[$n];
        $mx = (((($z >> 5) ^ (($y << 2) & 0xFFFFFFFF)) + (($y >> 3) ^ (($z << 4) & 0xFFFFFFFF)))
            ^ (($sum ^ $y) + ($k[$e] ^ $z))) & 0xFFFFFFFF;
        $y = $v[0] = ($v[0] - $mx) & 0xFFFFFFFF;
        $sum = ($sum - LV_XXTEA_DELTA) & 0xFFFFFFFF;
    }
    return lv_xxtea_bytes($v, true);
}
