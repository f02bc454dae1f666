/* PackedDataContainer: nested arrays and dictionaries packed depth-first into
 * one little-endian byte buffer and read in place, each nested container
 * coming back as a PackedDataContainerRef view into the same buffer. Every
 * offset and count is checked against buffer_size before it is read, so a
 * buffer that pack did not make is refused, never read outside. */
#ifndef PACKED_DATA_CONTAINER_H
#define PACKED_DATA_CONTAINER_H

#include "core/map.h"
#include "core/resource.h"

class PackedDataContainer : public Resource {
	OBJ_TYPE(PackedDataContainer, Resource);

	enum {
		TYPE_DICT = 0xFFFFFFFF,
		TYPE_ARRAY = 0xFFFFFFFE,
	};

	struct DictKey {
		uint32_t hash;
		Variant key;
		Variant value;
		bool operator<(const DictKey &p_key) const { return hash < p_key.hash; }
	};

	DVector<uint8_t> data;
	int datalen = 0;

	friend class PackedDataContainerRef;

	bool _read_word(uint32_t p_ofs, uint32_t &r_word) const;
	uint32_t _type_at_ofs(uint32_t p_ofs) const;
	int _size(uint32_t p_ofs) const;
	Variant _get_at_ofs(uint32_t p_ofs, const uint8_t *p_buf, bool &err) const;
	Variant _key_at_ofs(uint32_t p_ofs, const Variant &p_key, bool &err) const;
	Variant _iter_get_ofs(const Variant &p_iter, uint32_t p_offset);
	Variant _iter_init_ofs(const Array &p_iter, uint32_t p_offset);
	Variant _iter_next_ofs(const Array &p_iter, uint32_t p_offset);
	uint32_t _pack(const Variant &p_data, Vector<uint8_t> &tmpdata, Map<String, uint32_t> &string_cache, int p_depth, Error &r_error);

	Variant _iter_init(const Array &p_iter);
	Variant _iter_next(const Array &p_iter);
	Variant _iter_get(const Variant &p_iter);

protected:
	void _set_data(const DVector<uint8_t> &p_data);
	DVector<uint8_t> _get_data() const;
	static void _bind_methods();

public:
	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const override;
	Error pack(const Variant &p_data);

	int size() const;

	PackedDataContainer() {}
};

class PackedDataContainerRef : public Reference {
	OBJ_TYPE(PackedDataContainerRef, Reference);

	friend class PackedDataContainer;
	uint32_t offset = 0;
	Ref<PackedDataContainer> from;

protected:
	static void _bind_methods();

public:
	Variant _iter_init(const Array &p_iter);
	Variant _iter_next(const Array &p_iter);
	Variant _iter_get(const Variant &p_iter);
	bool _is_dictionary() const;

	int size() const;
	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const override;

	PackedDataContainerRef() {}
};

#endif // PACKED_DATA_CONTAINER_H
