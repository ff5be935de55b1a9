<?php
// The local service's XXTEA, for checking ours: argv: enc|encwords|dec KEYHEX;
// stdin: data in hex (for encwords: whole words ending in a length word of
// one's choosing); stdout: result in hex, or FALSE when decryption refuses.
require __DIR__ . '/../../../localplatform/rpc/lib/xxtea.php';

$key = hex2bin($argv[2] ?? '');
$data = hex2bin(trim(stream_get_contents(STDIN)));
if (($argv[1] ?? '') === 'encwords') {
    echo bin2hex(lv_xxtea_bytes(lv_xxtea_encrypt_words(lv_xxtea_words($data, false), $key), false));
} elseif (($argv[1] ?? '') === 'enc') {
    echo bin2hex(lv_xxtea_encrypt($data, $key));
} else {
    $r = lv_xxtea_decrypt($data, $key);
    echo $r === false ? 'FALSE' : bin2hex($r);
}
