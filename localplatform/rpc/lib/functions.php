<?php
// The remote functions of the two pages, over the demo data. Every answer is
// a JSON text, as the platform's service gives it.

function lv_json($v): string
{
    return json_encode($v, JSON_UNESCAPED_SLASHES);
}

function lv_token_ok($token): bool
{
    return is_string($token) && $token !== '';
}

function lv_refused(): string
{
    return lv_json(['status' => false, 'message' => '登录已过期，请重新登录']);
}

// Account rules: "users" maps a user name to its uid and password;
// "bindings" maps a main account's uid to its alternate accounts (uid, note,
// bind_status). An account bound as an alternate sees its main account; a
// fresh account sees nobody.
function lv_user_by_uid(array $data, string $uid): ?string
{
    foreach ($data['users'] ?? [] as $name => $u) {
        if ((string)$u['uid'] === $uid) {
            return (string)$name;
        }
    }
    return null;
}

function lv_parent_of(array $data, string $uid): ?string
{
    foreach ($data['bindings'] ?? [] as $parent => $list) {
        foreach ($list as $b) {
            if ((string)$b['uid'] === $uid) {
                return (string)$parent;
            }
        }
    }
    return null;
}

function lv_entry(array $data, string $level, string $uid, string $note, bool $bound): array
{
    $name = lv_user_by_uid($data, $uid) ?? ('player' . $uid);
    return [
        'level' => $level, 'username' => $name, 'note' => $note,
        'url' => 'http://127.0.0.1:8080/avatar/' . rawurlencode($uid) . '.png',
        'uid' => $uid, 'bind_status' => $bound,
    ];
}

function lv_accounts(array $data, string $uid): array
{
    $parent = lv_parent_of($data, $uid);
    if ($parent !== null) {
        return [lv_entry($data, 'parent', $parent, '', true)];
    }
    $list = [];
    foreach ($data['bindings'][$uid] ?? [] as $b) {
        $list[] = lv_entry($data, 'child', (string)$b['uid'], (string)($b['note'] ?? ''), (bool)$b['bind_status']);
    }
    return $list;
}

// Index of the alternate account called $user among $uid's bindings, or -1.
function lv_child_index(array $data, string $uid, string $user): int
{
    $child = $data['users'][$user]['uid'] ?? null;
    if ($child === null) {
        return -1;
    }
    foreach ($data['bindings'][$uid] ?? [] as $i => $b) {
        if ((string)$b['uid'] === (string)$child) {
            return $i;
        }
    }
    return -1;
}

function lv_password_ok(array $data, string $user, $password): bool
{
    return isset($data['users'][$user]) && is_string($password)
        && hash_equals((string)$data['users'][$user]['password'], $password);
}

function lv_change(bool $ok, string $message): string
{
    return lv_json(['status' => $ok, 'message' => $message]);
}

function account_functions(): array
{
    return [
        'get_apps' => function ($uid, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) {
                return lv_json(['content' => ['app' => $data['apps']]]);
            });
        },
        'get_account' => function ($uid, $token) {
            if (!lv_token_ok($token)) {
                return lv_json(['status' => false, 'list' => []]);
            }
            return lv_data_update(function (array &$data) use ($uid) {
                return lv_json(['status' => true, 'list' => lv_accounts($data, (string)$uid)]);
            });
        },
        'bind_account' => function ($uid, $user, $password, $user2, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid, $user, $password, $user2) {
                $uid = (string)$uid;
                $user = (string)$user;
                if ($user !== (string)$user2 || !lv_password_ok($data, $user, $password)) {
                    return lv_change(false, '账号或密码错误');
                }
                $child = (string)$data['users'][$user]['uid'];
                if ($child === $uid) {
                    return lv_change(false, '不能绑定自己');
                }
                if (lv_parent_of($data, $uid) !== null) {
                    return lv_change(false, '小号不能再绑定小号');
                }
                if (lv_parent_of($data, $child) !== null) {
                    return lv_change(false, '该账号已被绑定');
                }
                if (!empty($data['bindings'][$child])) {
                    return lv_change(false, '该账号已有小号,不能绑定');
                }
                $data['bindings'][$uid][] = ['uid' => $child, 'note' => '', 'bind_status' => true];
                return lv_change(true, '绑定成功');
            });
        },
        'edit_note' => function ($uid, $user, $note, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid, $user, $note) {
                $i = lv_child_index($data, (string)$uid, (string)$user);
                if ($i < 0) {
                    return lv_change(false, '账号不存在');
                }
                if (preg_match_all('/./us', (string)$note) > 20) {
                    return lv_change(false, '备注不能超过20个字');
                }
                $data['bindings'][(string)$uid][$i]['note'] = (string)$note;
                return lv_change(true, '修改成功');
            });
        },
        'delete_account' => function ($uid, $user, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid, $user) {
                $i = lv_child_index($data, (string)$uid, (string)$user);
                if ($i < 0) {
                    return lv_change(false, '账号不存在');
                }
                array_splice($data['bindings'][(string)$uid], $i, 1);
                return lv_change(true, '解除绑定成功');
            });
        },
        'delete_account_sub' => function ($uid, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid) {
                $uid = (string)$uid;
                $parent = lv_parent_of($data, $uid);
                if ($parent === null) {
                    return lv_change(false, '该账号不是小号');
                }
                $data['bindings'][$parent] = array_values(array_filter(
                    $data['bindings'][$parent], fn ($b) => (string)$b['uid'] !== $uid));
                return lv_change(true, '解除绑定成功');
            });
        },
        're_bind_account' => function ($uid, $user, $password, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid, $user, $password) {
                $i = lv_child_index($data, (string)$uid, (string)$user);
                if ($i < 0) {
                    return lv_change(false, '账号不存在');
                }
                if (!lv_password_ok($data, (string)$user, $password)) {
                    return lv_change(false, '账号或密码错误');
                }
                $data['bindings'][(string)$uid][$i]['bind_status'] = true;
                return lv_change(true, '验证成功');
            });
        },
    ];
}

function client_functions(): array
{
    return [
        'get_play_log' => function ($uid, $token) {
            if (!lv_token_ok($token)) {
                return lv_json(['content' => []]);
            }
            return lv_data_update(function (array &$data) {
                return lv_json(['content' => $data['play_log']]);
            });
        },
        'get_login_image' => function () {
            return lv_data_update(function (array &$data) {
                return lv_json($data['login_image']);
            });
        },
        'check_version' => function () {
            return lv_data_update(function (array &$data) {
                return lv_json($data['version']);
            });
        },
    ];
}
