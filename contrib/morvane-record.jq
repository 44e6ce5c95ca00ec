# The run record (MORVANE_JSON) as Prometheus metrics, for node-exporter's textfile collector:
#   jq -r -f morvane-record.jq run.json > morvane.prom
# Refused messages per area, type and sender; messages deleted; reports and netmails written and
# lost; the exit code. A label value keeps its text, with \ and " escaped.
def escaped: gsub("\\\\"; "\\\\") | gsub("\""; "\\\"");
"# HELP morvane_bad_messages Refused messages the last run counted, per echo area, refusal type and sending node.",
"# TYPE morvane_bad_messages gauge",
((.breakdown // [])[] | "morvane_bad_messages{area=\"\(.area | escaped)\",type=\"\(.type | escaped)\",sender=\"\(.sender)\"} \(.count)"),
"# HELP morvane_deleted Refused messages the last run deleted, per kind of refusal.",
"# TYPE morvane_deleted gauge",
"morvane_deleted{kind=\"duplicate\"} \(.counters.duplicates_deleted)",
"morvane_deleted{kind=\"security\"} \(.counters.security_deleted)",
"morvane_deleted{kind=\"unknown\"} \(.counters.unknown_deleted)",
"# HELP morvane_outputs Reports and netmails of the last run, per kind, written or lost.",
"# TYPE morvane_outputs gauge",
((.outputs // []) | group_by([.kind, .written])[] | "morvane_outputs{kind=\"\(.[0].kind)\",state=\"\(if .[0].written then "written" else "lost" end)\"} \(length)"),
"# HELP morvane_exit_code The exit code of the last run (128 and the signal's number for a signal).",
"# TYPE morvane_exit_code gauge",
"morvane_exit_code \(.exit_code)"
