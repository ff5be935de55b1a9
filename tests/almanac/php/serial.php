<?php
// PHP's own view of serial texts, for the tests of our reader and writer.
// "U" strings are read as the RPC service reads them.
//   describe   stdin: a serial text   -> the value's description, or FAIL
//   serialize  stdin: a PHP expression -> base64(serialize(value)) NL description
//   roundtrip  stdin: expression NL base64(serial text) -> "same" when PHP reads
//              the text back as a value equal to the expression's
//   classes    stdin: a serial text   -> the class names of the objects PHP
//              reads, outer first, one a line, or FAIL

require __DIR__ . '/../../../localplatform/rpc/lib/widestrings.php';

function describe($v): string
{
    if ($v === null) {
        return 'null';
    }
    if ($v === true) {
        return 'true';
    }
    if ($v === false) {
        return 'false';
    }
    if (is_int($v)) {
        return "int($v)";
    }
    if (is_float($v)) {
        return 'float(' . bin2hex(pack('E', $v)) . ')';
    }
    if (is_string($v)) {
        return "string($v)";
    }
    if (is_object($v)) {
        $v = (array)$v;
        unset($v['__PHP_Incomplete_Class_Name']);
    }
    if (is_array($v)) {
        $s = '[';
        foreach ($v as $k => $x) {
            $s .= (is_int($k) ? (string)$k : "'$k'") . '=>' . describe($x) . ',';
        }
        return $s . ']';
    }
    return 'other';
}

// Class names as PHP sees them, also of classes it does not know.
function classes($v, array &$names): void
{
    if (is_object($v)) {
        $a = (array)$v;
        $names[] = $a['__PHP_Incomplete_Class_Name'] ?? get_class($v);
        unset($a['__PHP_Incomplete_Class_Name']);
        $v = $a;
    }
    if (is_array($v)) {
        foreach ($v as $x) {
            classes($x, $names);
        }
    }
}

$in = stream_get_contents(STDIN);
switch ($argv[1] ?? '') {
    case 'describe':
        $v = @lv_unserialize($in);
        echo ($v === false && $in !== 'b:0;') ? 'FAIL' : describe($v);
        break;
    case 'serialize':
        $v = eval("return $in;");
        echo base64_encode(serialize($v)), "\n", describe($v);
        break;
    case 'roundtrip':
        [$expr, $b64] = explode("\n", $in, 2);
        $v = eval("return $expr;");
        $back = @lv_unserialize(base64_decode(trim($b64)));
        echo serialize($back) === serialize($v) ? 'same' : 'different: ' . serialize($back);
        break;
    case 'classes':
        $v = @lv_unserialize($in);
        $names = [];
        classes($v, $names);
        echo $v === false ? 'FAIL' : implode("\n", $names);
        break;
    default:
        fwrite(STDERR, "unknown mode\n");
        exit(2);
}
