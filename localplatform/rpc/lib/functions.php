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

function lv_accounts(array &$data, string $uid): array
{
    if (!isset($data['accounts'][$uid])) {
        $data['accounts'][$uid] = [[
            'level' => 'parent', 'note' => '', 'uid' => $uid,
            'url' => 'http://127.0.0.1:8080/avatar/' . rawurlencode($uid) . '.png',
            'username' => 'player' . $uid, 'bind_status' => true,
        ]];
    }
    return $data['accounts'][$uid];
}

function lv_child_index(array $list, string $user): int
{
    foreach ($list as $i => $a) {
        if ($a['level'] === 'child' && $a['username'] === $user) {
            return $i;
        }
    }
    return -1;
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
            if ($user !== $user2 || $user === '' || $password === '') {
                return lv_json(['status' => false, 'message' => '账号或密码错误']);
            }
            return lv_data_update(function (array &$data) use ($uid, $user) {
                $list = lv_accounts($data, (string)$uid);
                if (lv_child_index($list, $user) >= 0) {
                    return lv_json(['status' => false, 'message' => '该账号已绑定']);
                }
                $list[] = [
                    'level' => 'child', 'note' => '', 'uid' => (string)(100000 + count($list)),
                    'url' => 'http://127.0.0.1:8080/avatar/default.png',
                    'username' => $user, 'bind_status' => true,
                ];
                $data['accounts'][(string)$uid] = $list;
                return lv_json(['status' => true, 'message' => '绑定成功']);
            });
        },
        'edit_note' => function ($uid, $user, $note, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid, $user, $note) {
                $list = lv_accounts($data, (string)$uid);
                $i = lv_child_index($list, $user);
                if ($i < 0) {
                    return lv_json(['status' => false, 'message' => '账号不存在']);
                }
                $list[$i]['note'] = $note;
                $data['accounts'][(string)$uid] = $list;
                return lv_json(['status' => true, 'message' => '修改成功']);
            });
        },
        'delete_account' => function ($uid, $user, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_data_update(function (array &$data) use ($uid, $user) {
                $list = lv_accounts($data, (string)$uid);
                $i = lv_child_index($list, $user);
                if ($i < 0) {
                    return lv_json(['status' => false, 'message' => '账号不存在']);
                }
                array_splice($list, $i, 1);
                $data['accounts'][(string)$uid] = $list;
                return lv_json(['status' => true, 'message' => '解除绑定成功']);
            });
        },
        'delete_account_sub' => function ($uid, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            return lv_json(['status' => true, 'message' => '解除绑定成功']);
        },
        're_bind_account' => function ($uid, $user, $password, $token) {
            if (!lv_token_ok($token)) {
                return lv_refused();
            }
            if ($password === '') {
                return lv_json(['status' => false, 'message' => '账号或密码错误']);
            }
            return lv_data_update(function (array &$data) use ($uid, $user) {
                $list = lv_accounts($data, (string)$uid);
                $i = lv_child_index($list, $user);
                if ($i < 0) {
                    return lv_json(['status' => false, 'message' => '账号不存在']);
                }
                $list[$i]['bind_status'] = true;
                $data['accounts'][(string)$uid] = $list;
                return lv_json(['status' => true, 'message' => '验证成功']);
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
