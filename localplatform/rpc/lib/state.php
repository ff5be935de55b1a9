<?php
// Files that outlive one request: sessions keyed by "phprpc_id" (the client
// keeps no cookies), the demo data that bind and delete change, the fault
// switches tests write, and the request log tests read.

function lv_state_dir(): string
{
    $dir = getenv('LORVANET_RPC_STATE');
    if ($dir === false || $dir === '') {
        $dir = sys_get_temp_dir() . '/lorvanet-rpc';
    }
    if (!is_dir($dir . '/sessions')) {
        @mkdir($dir . '/sessions', 0700, true);
    }
    return $dir;
}

function lv_session_path(string $id): string
{
    return lv_state_dir() . '/sessions/' . sha1($id) . '.json';
}

function lv_session_load(string $id): array
{
    $raw = @file_get_contents(lv_session_path($id));
    $s = $raw === false ? null : json_decode($raw, true);
    return is_array($s) ? $s : [];
}

function lv_session_save(string $id, array $s): void
{
    file_put_contents(lv_session_path($id), json_encode($s), LOCK_EX);
}

// Fault switches: faults.json in the state folder, read at every request so
// that a test can change them between calls.
function lv_faults(): array
{
    $raw = @file_get_contents(lv_state_dir() . '/faults.json');
    $f = $raw === false ? null : json_decode($raw, true);
    return is_array($f) ? $f : [];
}

function lv_log_path(): string
{
    $path = getenv('LORVANET_RPC_LOG');
    return ($path === false || $path === '') ? lv_state_dir() . '/requests.log' : $path;
}

function lv_log(array $entry): void
{
    $line = json_encode($entry, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE);
    file_put_contents(lv_log_path(), $line . "\n", FILE_APPEND | LOCK_EX);
}

// The demo data, copied from data/demo.json on first use and changed by the
// account functions; everything runs under one lock.
function lv_data_update(callable $change)
{
    $path = lv_state_dir() . '/data.json';
    $fh = fopen($path, 'c+');
    flock($fh, LOCK_EX);
    $raw = stream_get_contents($fh);
    $data = $raw === '' ? null : json_decode($raw, true);
    if (!is_array($data)) {
        $data = json_decode(file_get_contents(__DIR__ . '/../data/demo.json'), true);
    }
    $result = $change($data);
    ftruncate($fh, 0);
    rewind($fh);
    fwrite($fh, json_encode($data, JSON_UNESCAPED_UNICODE | JSON_PRETTY_PRINT));
    flock($fh, LOCK_UN);
    fclose($fh);
    return $result;
}
