<?php
// The local service's XXTEA, for checking ours: argv: enc|dec KEYHEX; stdin:
// data in hex; stdout: result in hex, or FALSE when decryption refuses.
require __DIR__ . '/../../../localplatform/rpc/lib/xxtea.php';

$key = hex2bin($argv[2] ?? '');
$data = hex2bin(trim(stream_get_contents(STDIN)));
if (($argv[1] ?? '') === 'enc') {
    echo bin2hex(lv_xxtea_encrypt($data, $key));
} else {
    $r = lv_xxtea_decrypt($data, $key);
    echo $r === false ? 'FALSE' : bin2hex($r);
}
