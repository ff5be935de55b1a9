<?php
// Loopback stand-in of the platform's RPC service, for tests and the local
// demo. Run by `php -S 127.0.0.1:PORT router.php` (see ./serve).

require __DIR__ . '/lib/state.php';
require __DIR__ . '/lib/xxtea.php';
require __DIR__ . '/lib/widestrings.php';
require __DIR__ . '/lib/phprpc.php';
require __DIR__ . '/lib/functions.php';

$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
$pages = [
    '/v2_client/rpc.html' => 'account_functions',
    '/client/rpc.html' => 'client_functions',
];
if (!isset($pages[$path])) {
    http_response_code(404);
    echo "Not Found\r\n";
    return true;
}
rpc_serve($path, $pages[$path]());
return true;
