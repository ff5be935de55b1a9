<?php
// Server side of PHPRPC 3.0: Diffie-Hellman key exchange on GMP, XXTEA at the
// asked encrypt level, PHP's own serialize/unserialize (with the clients' "U"
// strings read as UTF-8), replies as name="base64"; lines.

function lv_line(string $name, string $value): string
{
    return $name . '="' . $value . "\";\r\n";
}

// Key of the exchange: the low 128 bits as 16 bytes for 128-bit keys, else
// the MD5 digest of the decimal text.
function lv_derive_key(GMP $k, int $bits): string
{
    if ($bits === 128) {
        $low = gmp_mod($k, gmp_pow(2, 128));
        $bytes = gmp_cmp($low, 0) === 0 ? '' : gmp_export($low);
        return str_pad($bytes, 16, "\0", STR_PAD_LEFT);
    }
    return md5(gmp_strval($k), true);
}

function lv_exchange_params(int $bits, array $faults): array
{
    $top = gmp_pow(2, $bits - 1);
    $p = gmp_nextprime(gmp_add($top, gmp_random_bits($bits - 1)));
    $g = gmp_init(2);
    $x = gmp_random_range(2, gmp_sub($p, 2));
    $y = gmp_powm($g, $x, $p);
    switch ($faults['params'] ?? '') {
        case 'y_one': $y = gmp_init(1); break;
        case 'y_pminus1': $y = gmp_sub($p, 1); break;
        case 'g_one': $g = gmp_init(1); break;
        case 'p_even': $p = gmp_add($p, 1); break;
    }
    return [$p, $g, $x, $y];
}

function lv_args_for_log($args): array
{
    if (!is_array($args)) {
        return [];
    }
    $out = [];
    foreach ($args as $a) {
        $out[] = $a;
    }
    return $out;
}

function rpc_serve(string $page, array $functions): void
{
    $faults = lv_faults();
    $id = $_GET['phprpc_id'] ?? '';
    $post = $_POST;
    $body = file_get_contents('php://input');
    $entry = [
        'page' => $page,
        'id' => $id,
        'body' => $body,
        'content_type' => $_SERVER['CONTENT_TYPE'] ?? '',
        'user_agent' => $_SERVER['HTTP_USER_AGENT'] ?? '',
        'accept' => $_SERVER['HTTP_ACCEPT'] ?? '',
        'cache_control' => $_SERVER['HTTP_CACHECONTROL'] ?? '',
        'cookie' => $_SERVER['HTTP_COOKIE'] ?? '',
        'method' => $_SERVER['REQUEST_METHOD'] ?? '',
    ];
    if (isset($post['phprpc_func'])) {
        $step = 'call';
    } elseif (($post['phprpc_encrypt'] ?? '') === 'true') {
        $step = 'exchange1';
    } elseif (isset($post['phprpc_encrypt'])) {
        $step = 'exchange2';
    } else {
        $step = 'other';
    }
    $entry['step'] = $step;

    header('X-Powered-By: ' . ($faults['powered_by'] ?? 'PHPRPC Server/3.0'));
    header('Content-Type: text/plain; charset=UTF-8');

    // A late answer is logged when the request came, and only then.
    $logged = false;
    if (isset($faults['slow'][$step])) {
        lv_log($entry);
        $logged = true;
        sleep((int)$faults['slow'][$step]);
    }
    if (isset($faults['status'][$step])) {
        if (!$logged) {
            lv_log($entry);
        }
        http_response_code((int)$faults['status'][$step]);
        echo "fault\r\n";
        return;
    }

    $out = '';
    $session = $id === '' ? [] : lv_session_load($id);
    if ($step === 'exchange1') {
        $asked = (int)($post['phprpc_keylen'] ?? 128);
        $entry['keylen'] = $asked;
        $mode = $faults['keylen'] ?? 'asked';
        $bits = ($asked >= 96 && $asked <= 4096) ? $asked : 128;
        if (is_int($mode)) {
            $bits = $mode;
        } elseif ($mode === 'bare128') {
            $bits = 128;
        }
        if (!empty($faults['exchange1_errno'])) {
            $out .= lv_line('phprpc_errno', (string)(int)$faults['exchange1_errno']);
            $out .= lv_line('phprpc_errstr', base64_encode('key exchange refused'));
        } elseif (!empty($faults['decline'])) {
            // A server without encryption answers with nothing to agree on.
        } else {
            $genBits = max(64, min($bits, 1024));
            [$p, $g, $x, $y] = lv_exchange_params($genBits, $faults);
            $params = ['p' => gmp_strval($p), 'g' => gmp_strval($g), 'y' => gmp_strval($y)];
            if (($faults['params'] ?? '') === 'junk') {
                $params = ['p' => 'abc', 'g' => '2', 'y' => '5'];
            }
            $session = ['bits' => $bits, 'p' => gmp_strval($p), 'x' => gmp_strval($x)];
            lv_session_save($id, $session);
            $out .= lv_line('phprpc_encrypt', base64_encode(serialize($params)));
            if ($mode !== 'bare128') {
                $out .= lv_line('phprpc_keylen', (string)$bits);
            }
        }
        $entry['keylen_answered'] = $bits;
    } elseif ($step === 'exchange2') {
        if (!empty($faults['exchange2_errno'])) {
            $out .= lv_line('phprpc_errno', (string)(int)$faults['exchange2_errno']);
            $out .= lv_line('phprpc_errstr', base64_encode('second step refused'));
        } elseif (!isset($session['p']) || !ctype_digit($post['phprpc_encrypt'])) {
            $out .= lv_line('phprpc_errno', '1');
            $out .= lv_line('phprpc_errstr', base64_encode('no key exchange was started'));
        } else {
            $p = gmp_init($session['p']);
            $a = gmp_init($post['phprpc_encrypt']);
            if (gmp_cmp($a, 1) <= 0 || gmp_cmp($a, gmp_sub($p, 1)) >= 0) {
                $out .= lv_line('phprpc_errno', '1');
                $out .= lv_line('phprpc_errstr', base64_encode('bad public value'));
            } else {
                $k = gmp_powm($a, gmp_init($session['x']), $p);
                $session['key'] = base64_encode(lv_derive_key($k, (int)$session['bits']));
                lv_session_save($id, $session);
            }
        }
    } elseif ($step === 'call') {
        $out .= rpc_call($post, $session, $functions, $faults, $entry);
        $entry['reply_bytes'] = strlen($out);
    }
    if (!$logged) {
        lv_log($entry);
    }
    if (!empty($faults['big'])) {
        echo lv_line('phprpc_padding', str_repeat('QUFB', (int)ceil($faults['big'] / 4)));
    }
    echo $out;
}

function rpc_error(int $no, string $message): string
{
    return lv_line('phprpc_errno', (string)$no) . lv_line('phprpc_errstr', base64_encode($message));
}

function rpc_call(array $post, array $session, array $functions, array $faults, array &$entry): string
{
    $func = $post['phprpc_func'];
    $level = (int)($post['phprpc_encrypt'] ?? 0);
    $byRef = ($post['phprpc_ref'] ?? 'true') !== 'false';
    $key = isset($session['key']) ? base64_decode($session['key']) : null;
    $entry += ['func' => $func, 'encrypt' => $level, 'ref' => $byRef, 'keyed' => $key !== null];
    if ($level > 0 && $key === null) {
        return rpc_error(1, 'no key was agreed for this client');
    }
    $args = [];
    if (isset($post['phprpc_args'])) {
        $raw = base64_decode($post['phprpc_args'], true);
        if ($raw === false) {
            return rpc_error(1, 'arguments are not Base64');
        }
        if ($level >= 1) {
            $raw = lv_xxtea_decrypt($raw, $key);
            if ($raw === false) {
                return rpc_error(1, 'arguments could not be decrypted');
            }
        }
        $entry['args_serial'] = $raw;
        $args = @lv_unserialize($raw, ['allowed_classes' => false]);
        if (!is_array($args)) {
            $entry['args_error'] = true;
            return rpc_error(1, 'arguments could not be read');
        }
        $entry['args'] = lv_args_for_log($args);
    }
    if (!isset($functions[$func])) {
        return rpc_error(1, "Can't find this function $func().");
    }
    ob_start();
    try {
        $result = $functions[$func](...array_values($args));
    } catch (Throwable $e) {
        ob_end_clean();
        return rpc_error(1, $e->getMessage());
    }
    $output = ob_get_clean();

    // A hostile answer: that many empty arrays or empty objects.
    if (preg_match('/^(arrays|objects):(\d+)$/', $faults['result'] ?? '', $m)) {
        ini_set('memory_limit', '2048M');
        $n = (int)$m[2];
        $result = $m[1] === 'arrays' ? array_fill(0, $n, []) : array_map(fn() => new stdClass(), array_fill(0, $n, 0));
    }
    switch ($faults['result'] ?? 'json') {
        case 'utf8json':
            $result = json_encode(json_decode($result, true), JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
            break;
        case 'empty': $result = ''; break;
        case 'null': $result = null; break;
        case 'number': $result = 42; break;
        case 'float': $result = 2.5; break;
    }
    $resultKey = $key;
    if (!empty($faults['wrong_key'])) {
        $resultKey = md5('not the agreed key', true);
    }
    $serial = serialize($result);
    $entry['result_bytes'] = strlen($serial);
    $out = '';
    if (!empty($faults['malformed'])) {
        // Lines a careless reader would trip over; the real fields follow.
        $out .= "garbage\r\n" . "x=\r\n" . "=\"QUJD\";\r\n" . "phprpc_result\r\n" . "phprpc_result=\"\r\n"
            . "a=\"b\r\n" . "\"\r\n" . "phprpc_zz=\"!!notbase64!!\";\r\n" . "q=;\r\n";
    }
    if (empty($faults['no_result'])) {
        $out .= lv_line('phprpc_result', base64_encode($level >= 2 ? lv_xxtea_encrypt($serial, $resultKey) : $serial));
    }
    if ($byRef) {
        $back = serialize($args);
        $out .= lv_line('phprpc_args', base64_encode($level >= 1 ? lv_xxtea_encrypt($back, $key) : $back));
    }
    $out .= lv_line('phprpc_errno', '0');
    $out .= lv_line('phprpc_errstr', '');
    $out .= lv_line('phprpc_output', base64_encode($level >= 3 ? lv_xxtea_encrypt($output, $key) : $output));
    return $out;
}
