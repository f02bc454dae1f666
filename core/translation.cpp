/* Translation and TranslationServer: the locale table and rule, the message
 * map, and the server's lookups. No catalogue is held by the server yet, so
 * both lookups answer with the message itself. */
#include "core/translation.h"

#include "core/object_type_db.h"

/* The locale codes the engine accepts: a language of two or three letters,
 * alone or with "_" and a country. */
static const char *locale_list[] = {
	"aa", "aa_DJ", "aa_ER", "aa_ET", "af", "af_ZA", "agr_PE", "ak_GH", "am_ET", "an_ES", "anp_IN",
	"ar", "ar_AE", "ar_BH", "ar_DZ", "ar_EG", "ar_IN", "ar_IQ", "ar_JO", "ar_KW", "ar_LB", "ar_LY",
	"ar_MA", "ar_OM", "ar_QA", "ar_SA", "ar_SD", "ar_SS", "ar_SY", "ar_TN", "ar_YE", "as_IN",
	"ast_ES", "ayc_PE", "ay_PE", "az_AZ", "be", "be_BY", "bem_ZM", "ber_DZ", "ber_MA", "bg", "bg_BG",
	"bhb_IN", "bho_IN", "bi_TV", "bn", "bn_BD", "bn_IN", "bo", "bo_CN", "bo_IN", "br_FR", "brx_IN",
	"bs_BA", "byn_ER", "ca", "ca_AD", "ca_ES", "ca_FR", "ca_IT", "ce_RU", "chr_US", "cmn_TW",
	"crh_UA", "csb_PL", "cs", "cs_CZ", "cv_RU", "cy_GB", "da", "da_DK", "de", "de_AT", "de_BE",
	"de_CH", "de_DE", "de_IT", "de_LU", "doi_IN", "dv_MV", "dz_BT", "el", "el_CY", "el_GR", "en",
	"en_AG", "en_AU", "en_BW", "en_CA", "en_DK", "en_GB", "en_HK", "en_IE", "en_IL", "en_IN", "en_NG",
	"en_NZ", "en_PH", "en_SG", "en_US", "en_ZA", "en_ZM", "en_ZW", "eo", "es", "es_AR", "es_BO",
	"es_CL", "es_CO", "es_CR", "es_CU", "es_DO", "es_EC", "es_ES", "es_GT", "es_HN", "es_MX", "es_NI",
	"es_PA", "es_PE", "es_PR", "es_PY", "es_SV", "es_US", "es_UY", "es_VE", "et", "et_EE", "eu",
	"eu_ES", "fa", "fa_IR", "ff_SN", "fi", "fi_FI", "fil_PH", "fo_FO", "fr", "fr_BE", "fr_CA",
	"fr_CH", "fr_FR", "fr_LU", "fur_IT", "fy_DE", "fy_NL", "ga", "ga_IE", "gd_GB", "gez_ER", "gez_ET",
	"gl_ES", "gu_IN", "gv_GB", "hak_TW", "ha_NG", "he", "he_IL", "hi", "hi_IN", "hne_IN", "hr",
	"hr_HR", "hsb_DE", "ht_HT", "hu", "hu_HU", "hus_MX", "hy_AM", "ia_FR", "id", "id_ID", "ig_NG",
	"ik_CA", "is", "is_IS", "it", "it_CH", "it_IT", "iu_CA", "ja", "ja_JP", "kab_DZ", "ka_GE",
	"kk_KZ", "kl_GL", "km_KH", "kn_IN", "kok_IN", "ko", "ko_KR", "ks_IN", "ku", "ku_TR", "kw_GB",
	"ky_KG", "lb_LU", "lg_UG", "li_BE", "li_NL", "lij_IT", "ln_CD", "lo_LA", "lt", "lt_LT", "lv",
	"lv_LV", "lzh_TW", "mag_IN", "mai_IN", "mg_MG", "mh_MH", "mhr_RU", "mi_NZ", "miq_NI", "mk",
	"mk_MK", "ml_IN", "mni_IN", "mn_MN", "mr_IN", "ms", "ms_MY", "mt", "mt_MT", "my_MM", "myv_RU",
	"nah_MX", "nan_TW", "nb", "nb_NO", "nds_DE", "nds_NL", "ne_NP", "nhn_MX", "niu_NU", "niu_NZ",
	"nl", "nl_AW", "nl_BE", "nl_NL", "nn", "nn_NO", "nr_ZA", "nso_ZA", "oc_FR", "om", "om_ET",
	"om_KE", "or_IN", "os_RU", "pa_IN", "pap", "pap_AN", "pap_AW", "pap_CW", "pa_PK", "pl", "pl_PL",
	"ps_AF", "pt", "pt_BR", "pt_PT", "quy_PE", "quz_PE", "raj_IN", "ro", "ro_RO", "ru", "ru_RU",
	"ru_UA", "rw_RW", "sa_IN", "sat_IN", "sc_IT", "sd_IN", "se_NO", "sgs_LT", "shs_CA", "sid_ET",
	"si_LK", "sk", "sk_SK", "sl", "sl_SI", "so", "so_DJ", "so_ET", "so_KE", "so_SO", "son_ML", "sq",
	"sq_AL", "sq_KV", "sq_MK", "sr", "sr_ME", "sr_RS", "ss_ZA", "st_ZA", "sv", "sv_FI", "sv_SE",
	"sw_KE", "sw_TZ", "szl_PL", "ta", "ta_IN", "ta_LK", "tcy_IN", "te_IN", "tg_TJ", "the_NP", "th",
	"th_TH", "ti", "ti_ER", "ti_ET", "tig_ER", "tk_TM", "tl_PH", "tn_ZA", "tr", "tr_CY", "tr_TR",
	"ts_ZA", "tt_RU", "ug_CN", "uk", "uk_UA", "unm_US", "ur", "ur_IN", "ur_PK", "uz", "uz_UZ",
	"ve_ZA", "vi", "vi_VN", "wa_BE", "wae_CH", "wal_ET", "wo_SN", "xh_ZA", "yi_US", "yo_NG", "yue_HK",
	"zh", "zh_CN", "zh_HK", "zh_SG", "zh_TW", "zu_ZA", nullptr
};

static bool is_valid_locale(const String &p_locale) {
	for (int i = 0; locale_list[i]; i++) {
		if (p_locale == locale_list[i])
			return true;
	}
	return false;
}

/* The locale rule: the code with "-" read as "_" when it is listed,
 * otherwise its first two characters, which the caller checks. */
static String _listed_or_trimmed(const String &p_locale) {
	String univ_locale = p_locale.replace("-", "_");
	if (is_valid_locale(univ_locale))
		return univ_locale;
	return univ_locale.substr(0, 2);
}

/* ----------------------------------------------------------- translation */

void Translation::set_locale(const String &p_locale) {
	String trimmed_locale = _listed_or_trimmed(p_locale);
	ERR_FAIL_COND(!is_valid_locale(trimmed_locale));
	locale = trimmed_locale;
}

void Translation::add_message(const StringName &p_src_text, const StringName &p_xlated_text) {
	message_map[p_src_text] = p_xlated_text;
}

StringName Translation::get_message(const StringName &p_src_text) const {
	const Map<StringName, StringName>::Element *E = message_map.find(p_src_text);
	if (!E)
		return StringName();
	return E->get();
}

void Translation::erase_message(const StringName &p_src_text) {
	message_map.erase(p_src_text);
}

void Translation::get_message_list(List<StringName> *r_messages) const {
	for (const Map<StringName, StringName>::Element *E = message_map.front(); E; E = E->next())
		r_messages->push_back(E->key());
}

DVector<String> Translation::_get_message_list() const {
	DVector<String> list;
	list.resize(message_map.size());
	int i = 0;
	for (const Map<StringName, StringName>::Element *E = message_map.front(); E; E = E->next())
		list.set(i++, E->key());
	return list;
}

void Translation::_set_messages(const DVector<String> &p_messages) {
	int msg_count = p_messages.size();
	ERR_FAIL_COND(msg_count%2);

	DVector<String>::Read r = p_messages.read();
	for (int i = 0; i < msg_count; i += 2)
		add_message(r[i], r[i + 1]);
}

DVector<String> Translation::_get_messages() const {
	DVector<String> messages;
	messages.resize(message_map.size() * 2);
	int i = 0;
	for (const Map<StringName, StringName>::Element *E = message_map.front(); E; E = E->next()) {
		messages.set(i++, E->key());
		messages.set(i++, E->get());
	}
	return messages;
}

void Translation::_bind_methods() {
	ObjectTypeDB::bind_method("set_locale", &Translation::set_locale);
	ObjectTypeDB::bind_method("get_locale", &Translation::get_locale);
	ObjectTypeDB::bind_method("add_message", &Translation::add_message);
	ObjectTypeDB::bind_method("get_message", &Translation::get_message);
	ObjectTypeDB::bind_method("erase_message", &Translation::erase_message);
	ObjectTypeDB::bind_method("get_message_list", &Translation::_get_message_list);
	ObjectTypeDB::bind_method("get_message_count", &Translation::get_message_count);
	ObjectTypeDB::bind_method("_set_messages", &Translation::_set_messages);
	ObjectTypeDB::bind_method("_get_messages", &Translation::_get_messages);
	ObjectTypeDB::add_property("Translation", PropertyInfo(Variant::STRING_ARRAY, "messages", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_messages", "_get_messages");
	ObjectTypeDB::add_property("Translation", PropertyInfo(Variant::STRING, "locale"), "set_locale", "get_locale");
}

/* ---------------------------------------------------- translation server */

TranslationServer *TranslationServer::singleton = nullptr;

bool TranslationServer::is_valid_locale(const String &p_locale) {
	return ::is_valid_locale(p_locale);
}

void TranslationServer::set_locale(const String &p_locale) {
	String trimmed_locale = _listed_or_trimmed(p_locale);
	ERR_FAIL_COND(!is_valid_locale(trimmed_locale));
	locale = trimmed_locale;
}

StringName TranslationServer::translate(const StringName &p_message) const {
	return p_message;
}

StringName TranslationServer::tool_translate(const StringName &p_message) const {
	return p_message;
}

TranslationServer::TranslationServer() {
	singleton = this;
}

TranslationServer::~TranslationServer() {
	if (singleton == this)
		singleton = nullptr;
}
